/*
 * Checks PEM splitting and the DER helpers on fixture certificates and keys. One input with a
 * malformed block is read under each policy for bad blocks, and the decoded bytes are then used to
 * test certificate parsing, key parsing and the match between the two.
 */
#include "cluster/tls_openssl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cluster/tls_fixtures_test_util.h"

namespace pr::cluster {
namespace {

using fixtures::kCaPem;
using fixtures::kClientCertPem;
using fixtures::kClientKeyPem;
using fixtures::kOtherKeyPem;

// Flattens blocks to strings, so that order, type and the header flag can be compared in a single
// assertion.
std::vector<std::string> Types(const std::vector<PemBlock>& blocks) {
  std::vector<std::string> types;
  for (const PemBlock& b : blocks) types.push_back(b.type + (b.has_headers ? " (headers)" : ""));
  return types;
}

TEST(ReadPemBlocksTest, BadBlockPolicies) {
  const std::string ca = kCaPem;
  const std::string with_headers =
      "-----BEGIN CERTIFICATE-----\nProc-Type: 4,ENCRYPTED\n\n" + ca.substr(ca.find("MII"));
  const std::string broken = "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n";
  // The malformed block stands third and the key fourth. Ending the list therefore gives two
  // blocks, and skipping gives three, with the key as proof that reading resumed after the bad
  // one.
  const std::string pem = "text\n" + ca + with_headers + broken + kClientKeyPem;
  const struct {
    BadPemBlock bad;
    std::vector<std::string> types;  // empty with an error
    std::string error;
  } cases[] = {
      {BadPemBlock::kEndsList, {"CERTIFICATE", "CERTIFICATE (headers)"}, ""},
      {BadPemBlock::kFails, {}, "bad base64 decode"},
      {BadPemBlock::kSkipped, {"CERTIFICATE", "CERTIFICATE (headers)", "PRIVATE KEY"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.bad));
    Result<std::vector<PemBlock>> got = ReadPemBlocks(pem, c.bad);
    if (!c.error.empty()) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(c.error, got.error().text());
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(c.types, Types(*got));
    Result<size_t> used = ParseCertificateDer((*got)[0].bytes);
    ASSERT_TRUE(used.ok()) << used.error().text();
    // The parser reports how many bytes the certificate took; equality means the block held
    // nothing after it.
    EXPECT_EQ((*got)[0].bytes.size(), *used);
  }
  // Without a bad block every policy reads all blocks, and the end of the input is no error.
  Result<std::vector<PemBlock>> clean = ReadPemBlocks(ca + kClientKeyPem, BadPemBlock::kFails);
  ASSERT_TRUE(clean.ok()) << clean.error().text();
  EXPECT_EQ((std::vector<std::string>{"CERTIFICATE", "PRIVATE KEY"}), Types(*clean));
}

TEST(ParseCertificateDerTest, TellsTrailingBytesAndMatchesKeys) {
  Result<std::vector<PemBlock>> cert = ReadPemBlocks(kClientCertPem, BadPemBlock::kFails);
  Result<std::vector<PemBlock>> key = ReadPemBlocks(kClientKeyPem, BadPemBlock::kFails);
  Result<std::vector<PemBlock>> other = ReadPemBlocks(kOtherKeyPem, BadPemBlock::kFails);
  ASSERT_TRUE(cert.ok() && key.ok() && other.ok());
  const std::string& der = (*cert)[0].bytes;

  // Three extra bytes do not fail the parse. They show as the difference between the input's size
  // and the returned count.
  Result<size_t> trailing = ParseCertificateDer(der + "xyz");
  ASSERT_TRUE(trailing.ok()) << trailing.error().text();
  EXPECT_EQ(der.size(), *trailing);
  // The explicit length keeps the zero byte, which would otherwise end the string after two bytes.
  Result<size_t> bad = ParseCertificateDer(std::string("\x02\x01\x00", 3));  // an INTEGER
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ("wrong tag", bad.error().text());

  EXPECT_TRUE(CheckPrivateKeyDer((*key)[0].bytes).ok());
  // A certificate is well-formed DER but not a private key, so this tests the kind of structure
  // and not broken bytes.
  Result<void> not_key = CheckPrivateKeyDer(der);
  ASSERT_FALSE(not_key.ok());
  EXPECT_EQ("unsupported", not_key.error().text());

  EXPECT_TRUE(KeyMatchesCertificate(der, (*key)[0].bytes));
  // The other key parses as PEM as well, so what is tested here is the match with the certificate.
  EXPECT_FALSE(KeyMatchesCertificate(der, (*other)[0].bytes));
  EXPECT_FALSE(KeyMatchesCertificate("", (*key)[0].bytes));
}

}  // namespace
}  // namespace pr::cluster
