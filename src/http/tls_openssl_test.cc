/*
 * Checks PEM reading, DER parsing, key matching and verification texts against fixture
 * certificates and keys. Where a test needs DER, ReadPemBlocks runs first and its decoded bytes go
 * to the parsers, while CheckKeyPair takes PEM text directly. Error texts are compared whole,
 * except for an unparsable key, where just the prefix is fixed.
 */
#include "http/tls_openssl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/tls_fixtures_test_util.h"

namespace pr::http {
namespace {

using fixtures::kCaPem;
using fixtures::kClientCertPem;
using fixtures::kClientKeyPem;
using fixtures::kOtherKeyPem;

std::vector<std::string> Types(const std::vector<PemBlock>& blocks) {
  std::vector<std::string> types;
  for (const PemBlock& b : blocks) types.push_back(b.type + (b.has_headers ? " (headers)" : ""));
  return types;
}

TEST(ReadPemBlocksTest, BadBlockPolicies) {
  const std::string ca = kCaPem;
  // The body and END line are cut from the CA at its first "MII", so this block holds the same
  // certificate below a header and a blank line.
  const std::string with_headers =
      "-----BEGIN CERTIFICATE-----\nProc-Type: 4,ENCRYPTED\n\n" + ca.substr(ca.find("MII"));
  const std::string broken = "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n";
  // The broken block stands third: ending the list there leaves two blocks, skipping it leaves
  // three, and failing returns the decoder's error.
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
    // The parser returns how many bytes the certificate took, so equality with the block's size
    // means nothing followed it.
    Result<size_t> used = ParseCertificateDer((*got)[0].bytes);
    ASSERT_TRUE(used.ok()) << used.error().text();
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

  // Trailing bytes are no error here; a caller finds them by comparing the returned length with
  // the input's.
  Result<size_t> trailing = ParseCertificateDer(der + "xyz");
  ASSERT_TRUE(trailing.ok()) << trailing.error().text();
  EXPECT_EQ(der.size(), *trailing);
  // The explicit length 3 keeps the final zero byte, where a plain C string would end.
  Result<size_t> bad = ParseCertificateDer(std::string("\x02\x01\x00", 3));  // an INTEGER
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ("wrong tag", bad.error().text());

  EXPECT_TRUE(CheckPrivateKeyDer((*key)[0].bytes).ok());
  Result<void> not_key = CheckPrivateKeyDer(der);
  ASSERT_FALSE(not_key.ok());
  EXPECT_EQ("unsupported", not_key.error().text());

  EXPECT_TRUE(KeyMatchesCertificate(der, (*key)[0].bytes));
  EXPECT_FALSE(KeyMatchesCertificate(der, (*other)[0].bytes));
  // An empty certificate counts as no match, not as an error.
  EXPECT_FALSE(KeyMatchesCertificate("", (*key)[0].bytes));
}

TEST(CheckKeyPairTest, ErrorsNeverShowTheKey) {
  // Still PEM and Base64, but no longer a valid key structure.
  std::string broken_key = kClientKeyPem;
  size_t body = broken_key.find("MI");
  ASSERT_NE(body, std::string::npos);
  // The third Base64 character carries the low bits of the second DER byte, which belongs to the
  // outer length. Swapping between 'A' and 'B' stays inside the Base64 alphabet and always changes
  // the character.
  broken_key[body + 2] = broken_key[body + 2] == 'A' ? 'B' : 'A';
  Result<void> checked = CheckKeyPair({kClientCertPem, broken_key});
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error().text().rfind("tls: failed to parse private key: ", 0), 0u)
      << checked.error().text();
  // After a 28 byte BEGIN line, position 40 lies 12 characters into the body, past the changed
  // character, so the sample is also part of broken_key.
  std::string key_body = std::string(kClientKeyPem).substr(40, 20);
  EXPECT_EQ(checked.error().text().find(key_body), std::string::npos);
  EXPECT_TRUE(CheckKeyPair({std::string(kClientCertPem) + kCaPem, kClientKeyPem}).ok())
      << "a chain after the leaf is accepted";
}

TEST(VerifyResultTextTest, KnownCodes) {
  EXPECT_EQ(VerifyResultText(20), "certificate signed by unknown authority");
  EXPECT_EQ(VerifyResultText(18), "certificate signed by unknown authority");
  EXPECT_EQ(VerifyResultText(10), "certificate has expired or is not yet valid");
  EXPECT_EQ(VerifyResultText(23), "certificate revoked");
}

}  // namespace
}  // namespace pr::http
