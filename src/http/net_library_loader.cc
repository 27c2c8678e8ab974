// The program's side of net_library.h: finds and loads the shared object once, on the first
// call that needs it, and forwards the tls_openssl.h functions and NewTransport to it.
//
// The object lies beside the executable in the build tree and under the library directory in
// an installed tree (PR_NET_LIBRARY_FROM_BINDIR, the path from the binary's directory, set by
// the build); the executable is found through /proc/self/exe, so neither the working
// directory nor the environment can point the program at another file.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>

#include "http/net_library.h"

#ifndef PR_NET_LIBRARY_FROM_BINDIR
#error "the build names where the shared object lies, relative to the binary"
#endif

namespace pr::http {
namespace {

struct Loaded {
  const NetLibrary* table = nullptr;
  std::optional<Error> failure;
};

std::string ExecutableDirectory() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

Loaded Load() {
  std::string dir = ExecutableDirectory();
  std::string installed = dir + "/" + PR_NET_LIBRARY_FROM_BINDIR + "/" + kNetLibraryFile;
  std::string built = dir + "/" + kNetLibraryFile;
  const std::string& file = ::access(installed.c_str(), F_OK) == 0 ? installed : built;
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return {nullptr, Error("loading the HTTP library: " + std::string(why ? why : file))};
  }
  auto* entry = reinterpret_cast<const NetLibrary* (*)()>(::dlsym(handle, "pr_net_library"));
  const NetLibrary* table = entry != nullptr ? entry() : nullptr;
  if (table == nullptr || table->version != NetLibrary::kVersion) {
    return {nullptr, Error("loading the HTTP library: " + file + " is of another build")};
  }
  return {table, std::nullopt};  // never unloaded: its code runs until the process ends
}

const Loaded& Library() {
  static const Loaded loaded = Load();
  return loaded;
}

// A transport that only gives the reason why the real one is missing.
class FailingRoundTripper : public RoundTripper {
 public:
  explicit FailingRoundTripper(Error why) : why_(std::move(why)) {}
  Result<HttpResponse> RoundTrip(const HttpRequest&) override { return why_; }

 private:
  const Error why_;
};

}  // namespace

Result<std::vector<PemBlock>> ReadPemBlocks(std::string_view pem, BadPemBlock bad) {
  const Loaded& l = Library();
  if (!l.table) return *l.failure;
  return l.table->read_pem_blocks(pem, bad);
}

Result<size_t> ParseCertificateDer(std::string_view der) {
  const Loaded& l = Library();
  if (!l.table) return *l.failure;
  return l.table->parse_certificate_der(der);
}

Result<void> CheckPrivateKeyDer(std::string_view der) {
  const Loaded& l = Library();
  if (!l.table) return *l.failure;
  return l.table->check_private_key_der(der);
}

bool KeyMatchesCertificate(std::string_view cert_der, std::string_view key_der) {
  const Loaded& l = Library();
  return l.table && l.table->key_matches_certificate(cert_der, key_der);
}

Result<std::string> ParseRootCertificates(std::string_view pem) {
  const Loaded& l = Library();
  if (!l.table) return *l.failure;
  return l.table->parse_root_certificates(pem);
}

Result<void> CheckKeyPair(const ClientCertificate& pair) {
  const Loaded& l = Library();
  if (!l.table) return *l.failure;
  return l.table->check_key_pair(pair);
}

Transport NewTransport(TransportOptions options,
                       std::shared_ptr<ClientCertificateSource> client_certificate) {
  const Loaded& l = Library();
  if (l.table) return l.table->new_transport(std::move(options), std::move(client_certificate));
  Transport made;
  made.round_tripper = std::make_unique<FailingRoundTripper>(*l.failure);
  made.close_all = [] {};
  return made;
}

}  // namespace pr::http
