// The boundary of the private shared object that holds every use of OpenSSL, nghttp2 and zlib:
// the transport and the PEM/X.509 adapter (tls_openssl.h). The program loads it with dlopen
// on first use, so a run that ends before it needs TLS (help, an option error, a settings
// file that cannot be read) never loads or initialises those libraries; loading libcrypto
// alone costs more than the rest of such a run.
//
// The object exports one C function, pr_net_library(), which gives this table. Both sides are
// built from the same sources by the same compiler, so the table's C++ types mean the same on
// either side; each side keeps its own copy of the code it links, with every symbol but the
// entry point hidden. The C++ runtime is the program's alone: the object is linked without one
// and binds to the program's (cmake/startup.cmake), so the program's new-handler also ends the
// run on an allocation failure in here (base/out_of_memory.h). No exception crosses.
//
// The program's own definitions of the tls_openssl.h functions and of NewTransport
// (net_library_loader.cc) forward through this table; unit tests link the real ones directly.
#ifndef PUBLISH_ROUTE_HTTP_NET_LIBRARY_H_
#define PUBLISH_ROUTE_HTTP_NET_LIBRARY_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "http/client_certificate.h"
#include "http/tls_openssl.h"
#include "http/transport.h"
#include "http/transport_options.h"

namespace pr::http {

struct NetLibrary {
  // Changes whenever the table or a type in it changes; the loader refuses another value.
  static constexpr int kVersion = 1;
  int version = kVersion;
  Result<std::vector<PemBlock>> (*read_pem_blocks)(std::string_view pem, BadPemBlock bad);
  Result<size_t> (*parse_certificate_der)(std::string_view der);
  Result<void> (*check_private_key_der)(std::string_view der);
  bool (*key_matches_certificate)(std::string_view cert_der, std::string_view key_der);
  Result<std::string> (*parse_root_certificates)(std::string_view pem);
  Result<void> (*check_key_pair)(const ClientCertificate& pair);
  Transport (*new_transport)(TransportOptions options,
                             std::shared_ptr<ClientCertificateSource> client_certificate);
};

// The file name of the shared object.
inline constexpr const char* kNetLibraryFile = "publish-route-net.so";

}  // namespace pr::http

extern "C" const pr::http::NetLibrary* pr_net_library();

#endif  // PUBLISH_ROUTE_HTTP_NET_LIBRARY_H_
