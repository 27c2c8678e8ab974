#include "cluster/credentials/exec_cert.h"

#include <gtest/gtest.h>

#include <string>

#include "cluster/credentials/exec_fakes_test_util.h"

namespace pr::cluster {
namespace {

TEST(ParseClientCertificatePairTest, AcceptsMatchingPairs) {
  Result<std::vector<std::string>> a = ParseClientCertificatePair(kPluginCertA, kPluginKeyA);
  ASSERT_TRUE(a.ok()) << a.error().text();
  Result<std::vector<std::string>> b = ParseClientCertificatePair(kPluginCertB, kPluginKeyB);
  ASSERT_TRUE(b.ok()) << b.error().text();
  ASSERT_EQ(1u, a->size());
  ASSERT_EQ(1u, b->size());
  EXPECT_NE((*a)[0], (*b)[0]);

  // A chain keeps every certificate, leaf first, and text around the blocks is skipped.
  Result<std::vector<std::string>> chain = ParseClientCertificatePair(
      std::string("leaf:\n") + kPluginCertA + "issuer:\n" + kPluginCertB, kPluginKeyA);
  ASSERT_TRUE(chain.ok()) << chain.error().text();
  ASSERT_EQ(2u, chain->size());
  EXPECT_EQ((*a)[0], (*chain)[0]);
  EXPECT_EQ((*b)[0], (*chain)[1]);
}

TEST(ParseClientCertificatePairTest, RefusesBadPairs) {
  const std::string bad_der_cert = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
  const std::string bad_der_key = "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";
  const std::string encrypted_key =
      "-----BEGIN ENCRYPTED PRIVATE KEY-----\nAAAA\n-----END ENCRYPTED PRIVATE KEY-----\n";
  const std::string broken_base64 =
      "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n";
  struct Case {
    const char* name;
    std::string cert;
    std::string key;
    std::string want;
  } cases[] = {
      {"key of another certificate", kPluginCertA, kPluginKeyB,
       "failed parsing client key/certificate: private key does not match public key"},
      {"switched", kPluginKeyA, kPluginCertA,
       "failed parsing client key/certificate: no certificate PEM block in the certificate data, "
       "but a private key (certificate and key may be switched)"},
      {"no PEM at all", "not pem", kPluginKeyA,
       "failed parsing client key/certificate: no certificate PEM block in the certificate data"},
      {"no key block", kPluginCertA, kPluginCertB,
       "failed parsing client key/certificate: no private key PEM block in the key data"},
      {"encrypted key", kPluginCertA, encrypted_key,
       "failed parsing client key/certificate: the private key is encrypted"},
      {"key that does not parse", kPluginCertA, bad_der_key,
       "failed parsing client key/certificate: failed to parse private key: unsupported"},
      {"leaf that does not parse", bad_der_cert, kPluginKeyA,
       "failed parsing client leaf certificate: wrong tag"},
      {"broken Base64", broken_base64, kPluginKeyA,
       "failed parsing client key/certificate: malformed PEM block in the certificate data: "
       "bad base64 decode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::vector<std::string>> got = ParseClientCertificatePair(c.cert, c.key);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(c.want, got.error().text());
  }
}

}  // namespace
}  // namespace pr::cluster
