#include "cluster/in_cluster_ca.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "base/sys.h"

namespace pr::cluster {
namespace {

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};

// One PEM block as OpenSSL hands it out; freed on every way out.
struct PemBlock {
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long length = 0;
  ~PemBlock() {
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
  }
};

std::string OpenSslReason(const char* fallback) {
  unsigned long code = ERR_peek_error();  // the first one queued is the root cause
  const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
  std::string text = reason != nullptr ? reason : fallback;
  ERR_clear_error();
  return text;
}

// Parses one certificate's DER bytes; the whole block must be the certificate.
Result<void> ParseCertificate(const unsigned char* der, long length) {
  const unsigned char* p = der;
  std::unique_ptr<X509, X509Free> cert(d2i_X509(nullptr, &p, length));
  if (cert == nullptr) return Error("failed to parse certificate: " + OpenSslReason("malformed"));
  if (p != der + length) return Error("failed to parse certificate: trailing data");
  return Ok();
}

}  // namespace

Result<void> CheckCaBundle(const std::string& path, std::string_view pem) {
  static constexpr std::string_view kBegin = "-----BEGIN ";
  auto pool_error = [&](const std::string& reason) {
    return Error("error creating pool from " + path + ": " + reason);
  };
  if (pem.size() > static_cast<size_t>(INT_MAX)) return pool_error("file too large");
  bool found = false;
  size_t pos = 0;
  // Each "-----BEGIN " starts a candidate block. A malformed one is skipped and the search goes
  // on behind its first line, so one broken block does not hide the certificates after it.
  while ((pos = pem.find(kBegin, pos)) != std::string_view::npos) {
    std::string_view rest = pem.substr(pos);
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(rest.data(), static_cast<int>(rest.size())));
    if (bio == nullptr) return pool_error(OpenSslReason("out of memory"));
    PemBlock block;
    if (PEM_read_bio(bio.get(), &block.name, &block.header, &block.data, &block.length) != 1) {
      ERR_clear_error();
      pos += kBegin.size();
      continue;
    }
    pos += rest.size() - static_cast<size_t>(BIO_pending(bio.get()));
    if (std::strcmp(block.name, "CERTIFICATE") != 0 || block.header[0] != '\0') continue;
    if (auto r = ParseCertificate(block.data, block.length); !r.ok()) {
      return pool_error(r.error().text());
    }
    found = true;
  }
  if (!found) return pool_error("data does not contain any valid RSA or ECDSA certificates");
  return Ok();
}

Result<void> CheckCaFile(const std::string& path) {
  auto pem = ReadWholeFile(path);
  if (!pem.ok()) return pem.error();
  return CheckCaBundle(path, *pem);
}

}  // namespace pr::cluster
