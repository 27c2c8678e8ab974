// The TLS options of a transport of its own, and the client certificate sources it may use:
// a fixed pair, or a pair read from two files again when a handshake needs it, at most once a
// second.
#ifndef PUBLISH_ROUTE_HTTP_TLS_CONFIG_H_
#define PUBLISH_ROUTE_HTTP_TLS_CONFIG_H_

#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/system.h"
#include "http/client_certificate.h"

namespace pr::http {

// A pair given as it is.
class FixedPairSource : public ClientCertificateSource {
 public:
  explicit FixedPairSource(ClientCertificate pair) : pair_(std::move(pair)) {}
  Result<std::optional<ClientCertificate>> Current() override {
    return std::optional<ClientCertificate>(pair_);
  }

 private:
  const ClientCertificate pair_;
};

// A pair read from two files on demand. A read is reused for one second, so a handshake storm
// reads the files at most once a second while a rotated pair is still picked up quickly.
class FilePairSource : public ClientCertificateSource {
 public:
  static constexpr std::chrono::seconds kReloadInterval{1};
  // `system` must outlive the source.
  FilePairSource(std::string cert_file, std::string key_file, System& system);
  Result<std::optional<ClientCertificate>> Current() override;

 private:
  const std::string cert_file_, key_file_;
  System& system_;
  std::shared_mutex mu_;
  std::optional<Result<ClientCertificate>> loaded_;  // guarded by mu_
  System::MonotonicTime loaded_at_;
};

struct TlsConfig {
  bool insecure = false;
  std::string server_name;              // for SNI and verification; "" the URL's host
  std::optional<std::string> root_pem;  // the accepted CA certificates; nullopt system roots
  std::vector<std::string> next_protos;
  std::shared_ptr<ClientCertificateSource> client_certificate;  // nullptr: none in the settings
};

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_TLS_CONFIG_H_
