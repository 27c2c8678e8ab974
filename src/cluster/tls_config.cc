/*
 * Turns TLS settings into a TlsConfig and supplies the client pair that a handshake presents.
 * MakeTlsConfig works in a fixed order, which decides the error a caller sees: read the needed
 * files, refuse a CA with the insecure switch, parse the CA, then choose the certificate source. A
 * pair named only by files goes to FilePairSource, which checks it on each load; with either half
 * inline, the pair is checked once and frozen in FixedPairSource. Both sources answer through
 * Current.
 */
#include "cluster/tls_config.h"

#include <mutex>

#include "cluster/tls_openssl.h"

namespace pr::cluster {
namespace {

// Holds a pair that MakeTlsConfig has already checked. It is const from construction on, so
// Current needs no lock and has no error to report.
class FixedPairSource : public ClientCertificateSource {
 public:
  explicit FixedPairSource(ClientCertificate pair) : pair_(std::move(pair)) {}
  Result<std::optional<ClientCertificate>> Current() override {
    return std::optional<ClientCertificate>(pair_);
  }

 private:
  const ClientCertificate pair_;
};

// Each half may come in either form, so inline certificate data with a key file counts as a pair.
// One half alone is ignored, not refused.
bool HasCertPair(const TlsSettings& tls) {
  return (!tls.cert_data.empty() || !tls.cert_file.empty()) &&
         (!tls.key_data.empty() || !tls.key_file.empty());
}

// Inline data, else the file's content, else "".
Result<std::string> DataOrFile(const std::string& data, const std::string& file,
                               const FileReader& reader) {
  if (!data.empty()) return data;
  if (file.empty()) return std::string();
  return reader(file);
}

}  // namespace

FilePairSource::FilePairSource(std::string cert_file, std::string key_file, Clock& clock,
                               FileReader reader)
    : cert_file_(std::move(cert_file)),
      key_file_(std::move(key_file)),
      clock_(clock),
      reader_(std::move(reader)) {}

Result<std::optional<ClientCertificate>> FilePairSource::Current() {
  auto present =
      [](const Result<ClientCertificate>& r) -> Result<std::optional<ClientCertificate>> {
    // A failed load is cached like a good one, so callers within the interval get the same error
    // without touching the files.
    if (!r.ok()) return r.error();
    return std::optional<ClientCertificate>(r.value());
  };
  {
    std::shared_lock lock(mu_);
    // The comparison is strict: a load at 0 ms is reused at 999 ms and replaced at 1000 ms.
    // Callers on this path share the lock and do not block each other.
    if (loaded_ && clock_.Now() < loaded_at_ + kReloadInterval) return present(*loaded_);
  }
  std::unique_lock lock(mu_);
  // The clock is read again and the age tested again because another thread may have reloaded
  // while this one waited for the exclusive lock.
  std::chrono::steady_clock::time_point now = clock_.Now();
  if (loaded_ && now < loaded_at_ + kReloadInterval) return present(*loaded_);
  auto load = [&]() -> Result<ClientCertificate> {
    Result<std::string> cert = reader_(cert_file_);
    if (!cert.ok()) return cert.error();
    Result<std::string> key = reader_(key_file_);
    if (!key.ok()) return key.error();
    ClientCertificate pair{std::move(*cert), std::move(*key)};
    // A pair caught halfway through a rotation fails here. The previous good pair is not kept as a
    // fallback.
    if (Result<void> checked = CheckKeyPair(pair); !checked.ok()) return checked.error();
    return pair;
  };
  loaded_ = load();
  loaded_at_ = now;
  return present(*loaded_);
}

bool HasTlsFields(const TlsSettings& tls) {
  return !tls.ca_data.empty() || !tls.ca_file.empty() || HasCertPair(tls) || tls.insecure ||
         !tls.server_name.empty() || !tls.next_protos.empty();
}

Result<std::optional<TlsConfig>> MakeTlsConfig(const TlsSettings& tls, const FileReader& reader,
                                               Clock& clock) {
  if (!HasTlsFields(tls)) return std::optional<TlsConfig>();
  Result<std::string> ca = DataOrFile(tls.ca_data, tls.ca_file, reader);
  if (!ca.ok()) return ca.error();
  std::string cert, key;
  bool pair = HasCertPair(tls);
  if (pair) {
    // For a pair given only as files, the content read here is dropped later; the read makes a
    // missing file fail now instead of at the first handshake.
    Result<std::string> c = DataOrFile(tls.cert_data, tls.cert_file, reader);
    if (!c.ok()) return c.error();
    Result<std::string> k = DataOrFile(tls.key_data, tls.key_file, reader);
    if (!k.ok()) return k.error();
    cert = std::move(*c);
    key = std::move(*k);
  }
  // Judged by the settings, not by the content: an empty CA file still counts as a CA and then
  // fails in ParseRootCertificates.
  bool has_ca = !tls.ca_data.empty() || !tls.ca_file.empty();
  if (has_ca && tls.insecure) {
    return Error("specifying a root certificates file with the insecure flag is not allowed");
  }

  TlsConfig config;
  config.insecure = tls.insecure;
  config.server_name = tls.server_name;
  config.next_protos = tls.next_protos;
  if (has_ca) {
    Result<std::string> roots = ParseRootCertificates(*ca);
    if (!roots.ok()) {
      return Error::Wrap("unable to load root certificates: " + roots.error().text(),
                         roots.error());
    }
    config.root_pem = std::move(*roots);
  }
  if (pair && tls.cert_data.empty() && tls.key_data.empty()) {
    config.client_certificate =
        std::make_shared<FilePairSource>(tls.cert_file, tls.key_file, clock, reader);
  } else if (pair) {
    // A half that came from a file is frozen here too, so later changes to that file are not seen.
    ClientCertificate inline_pair{std::move(cert), std::move(key)};
    if (Result<void> checked = CheckKeyPair(inline_pair); !checked.ok()) return checked.error();
    config.client_certificate = std::make_shared<FixedPairSource>(std::move(inline_pair));
  }
  return std::optional<TlsConfig>(std::move(config));
}

}  // namespace pr::cluster
