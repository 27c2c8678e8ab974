/*
 * Decides whether a CA bundle is usable by splitting it into PEM blocks and parsing its
 * certificates one by one; nothing parsed is kept, so callers get only success or the first error.
 */
#include "cluster/settings/in_cluster_ca.h"

#include <climits>
#include <string>

#include "http/tls_openssl.h"

namespace pr::cluster {

Result<void> CheckCaBundle(const std::string& path, std::string_view pem) {
  auto pool_error = [&](const std::string& reason) {
    return Error("error creating pool from " + path + ": " + reason);
  };
  if (pem.size() > static_cast<size_t>(INT_MAX)) return pool_error("file too large");
  // A malformed block is skipped, so one broken block does not hide the certificates after it.
  Result<std::vector<http::PemBlock>> blocks =
      http::ReadPemBlocks(pem, http::BadPemBlock::kSkipped);
  if (!blocks.ok()) return pool_error(blocks.error().text());
  bool found = false;
  for (const http::PemBlock& block : *blocks) {
    // Skipped blocks leave `found` false, so a bundle holding only a key ends in the error after
    // the loop.
    if (block.type != "CERTIFICATE" || block.has_headers) continue;
    // The whole block must be the certificate.
    Result<size_t> used = http::ParseCertificateDer(block.bytes);
    if (!used.ok()) return pool_error("failed to parse certificate: " + used.error().text());
    // If the parser used 900 of a block's 904 bytes, the 4 left over make the whole bundle fail.
    if (*used != block.bytes.size())
      return pool_error("failed to parse certificate: trailing data");
    found = true;
  }
  if (!found) return pool_error("data does not contain any valid RSA or ECDSA certificates");
  return Ok();
}

Result<void> CheckCaFile(const std::string& path, System& system) {
  auto pem = system.ReadFile(path, kReadLimit);
  if (!pem.ok()) return pem.error();
  return CheckCaBundle(path, *pem);
}

}  // namespace pr::cluster
