/*
 * Reads a client certificate pair from two files when asked and keeps the outcome for
 * kReloadInterval. Callers within that time share the kept result under a shared lock; the first
 * one after it reloads under the exclusive lock while the others wait. A failed load is kept just
 * like a good one.
 */
#include "http/tls_config.h"

#include <mutex>

#include "http/tls_openssl.h"

namespace pr::http {

FilePairSource::FilePairSource(std::string cert_file, std::string key_file, System& system)
    : cert_file_(std::move(cert_file)), key_file_(std::move(key_file)), system_(system) {}

Result<std::optional<ClientCertificate>> FilePairSource::Current() {
  auto present =
      [](const Result<ClientCertificate>& r) -> Result<std::optional<ClientCertificate>> {
    if (!r.ok()) return r.error();
    return std::optional<ClientCertificate>(r.value());
  };
  {
    std::shared_lock lock(mu_);
    if (loaded_ && system_.MonotonicNow() < loaded_at_ + kReloadInterval) return present(*loaded_);
  }
  std::unique_lock lock(mu_);
  System::MonotonicTime now = system_.MonotonicNow();
  // Another caller may have reloaded between the two locks, so the age is checked again.
  if (loaded_ && now < loaded_at_ + kReloadInterval) return present(*loaded_);
  auto load = [&]() -> Result<ClientCertificate> {
    Result<std::string> cert = system_.ReadFile(cert_file_, kReadLimit);
    if (!cert.ok()) return cert.error();
    Result<std::string> key = system_.ReadFile(key_file_, kReadLimit);
    if (!key.ok()) return key.error();
    ClientCertificate pair{std::move(*cert), std::move(*key)};
    if (Result<void> checked = CheckKeyPair(pair); !checked.ok()) return checked.error();
    return pair;
  };
  loaded_ = load();
  loaded_at_ = now;
  return present(*loaded_);
}

}  // namespace pr::http
