#include "cluster/credentials/exec_cert.h"

#include <string>

#include "http/tls_openssl.h"

namespace pr::cluster {
namespace {

Error PairError(const std::string& problem) {
  return Error("failed parsing client key/certificate: " + problem);
}

}  // namespace

Result<std::vector<std::string>> ParseClientCertificatePair(std::string_view cert_pem,
                                                            std::string_view key_pem) {
  Result<std::vector<http::PemBlock>> cert_blocks =
      http::ReadPemBlocks(cert_pem, http::BadPemBlock::kFails);
  if (!cert_blocks.ok()) {
    return PairError("malformed PEM block in the certificate data: " + cert_blocks.error().text());
  }
  std::vector<std::string> chain;
  bool key_among_certs = false;
  for (http::PemBlock& b : *cert_blocks) {
    if (b.type == "CERTIFICATE") {
      chain.push_back(std::move(b.bytes));
    } else if (b.type.ends_with("PRIVATE KEY")) {
      key_among_certs = true;
    }
  }
  if (chain.empty()) {
    return PairError(key_among_certs
                         ? "no certificate PEM block in the certificate data, but a private key "
                           "(certificate and key may be switched)"
                         : "no certificate PEM block in the certificate data");
  }

  Result<std::vector<http::PemBlock>> key_blocks =
      http::ReadPemBlocks(key_pem, http::BadPemBlock::kFails);
  if (!key_blocks.ok()) {
    return PairError("malformed PEM block in the key data: " + key_blocks.error().text());
  }
  const http::PemBlock* key_block = nullptr;
  for (const http::PemBlock& b : *key_blocks) {
    if (b.type.ends_with("PRIVATE KEY")) {
      key_block = &b;
      break;
    }
  }
  if (key_block == nullptr) return PairError("no private key PEM block in the key data");
  if (key_block->type == "ENCRYPTED PRIVATE KEY") {
    return PairError("the private key is encrypted");
  }
  if (Result<void> key = http::CheckPrivateKeyDer(key_block->bytes); !key.ok()) {
    return PairError("failed to parse private key: " + key.error().text());
  }
  if (Result<size_t> leaf = http::ParseCertificateDer(chain[0]); !leaf.ok()) {
    return Error("failed parsing client leaf certificate: " + leaf.error().text());
  }
  if (!http::KeyMatchesCertificate(chain[0], key_block->bytes)) {
    return PairError("private key does not match public key");
  }
  return chain;
}

}  // namespace pr::cluster
