// The TLS configuration of the route client's own transport, made from the TLS settings.
//
// Made only when the settings carry a TLS field (a CA, a client certificate with its key, the
// insecure switch, a server name, next protocols). Making reads the files at once (inline data
// wins over the file of the same item), refuses a CA together with the insecure switch, parses
// the CA and an inline client pair; a pair given only as two files is read again when a
// handshake needs it, at most once a second.
#ifndef PUBLISH_ROUTE_CLUSTER_TLS_CONFIG_H_
#define PUBLISH_ROUTE_CLUSTER_TLS_CONFIG_H_

#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/error.h"
#include "cluster/client_settings.h"
#include "cluster/clock.h"
#include "cluster/credential_plugin.h"
#include "cluster/token_source.h"

namespace pr::cluster {

// The client certificate to present when the server asks for one.
class ClientCertificateSource {
 public:
  virtual ~ClientCertificateSource() = default;
  // The pair, nullopt for none, or the error that fails the handshake.
  virtual Result<std::optional<ClientCertificate>> Current() = 0;
};

// A pair read from two files on demand. A read is reused for one second, so a handshake storm
// reads the files at most once a second while a rotated pair is still picked up quickly.
class FilePairSource : public ClientCertificateSource {
 public:
  static constexpr std::chrono::seconds kReloadInterval{1};
  // `clock` must outlive the source.
  FilePairSource(std::string cert_file, std::string key_file, Clock& clock, FileReader reader);
  Result<std::optional<ClientCertificate>> Current() override;

 private:
  const std::string cert_file_, key_file_;
  Clock& clock_;
  const FileReader reader_;
  std::shared_mutex mu_;
  std::optional<Result<ClientCertificate>> loaded_;  // guarded by mu_
  std::chrono::steady_clock::time_point loaded_at_;
};

struct TlsConfig {
  bool insecure = false;
  std::string server_name;              // for SNI and verification; "" the URL's host
  std::optional<std::string> root_pem;  // the accepted CA certificates; nullopt system roots
  std::vector<std::string> next_protos;
  std::shared_ptr<ClientCertificateSource> client_certificate;  // nullptr: none in the settings
};

// Whether the settings ask for a TLS configuration at all.
bool HasTlsFields(const TlsSettings& tls);

// The configuration, or nullopt when HasTlsFields is false. Failures: the file reader's error
// ("open PATH: reason"), "specifying a root certificates file with the insecure flag is not
// allowed", "unable to load root certificates: %w", and CheckKeyPair's texts for an inline pair.
// `clock` must outlive the configuration's certificate source.
Result<std::optional<TlsConfig>> MakeTlsConfig(const TlsSettings& tls, const FileReader& reader,
                                               Clock& clock);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_TLS_CONFIG_H_
