/*
 * Runs the CA checks on bundles put together from PEM fixtures and on files of a fake system,
 * comparing whole error texts, so a reworded message fails here.
 */
#include "cluster/settings/in_cluster_ca.h"

#include <gtest/gtest.h>

#include <string>

#include "base/fake_system_test_util.h"
#include "http/tls_fixtures_test_util.h"

namespace pr::cluster {
namespace {

using http::fixtures::kCaPem;
using http::fixtures::kClientCertPem;
using http::fixtures::kClientKeyPem;

TEST(CheckCaBundleTest, NeedsOneParsableCertificate) {
  const std::string ca = kCaPem;
  // Keeps the fixture's base64 body from its first "MII" on, so the added header is what gets the
  // block skipped.
  const std::string with_header =
      "-----BEGIN CERTIFICATE-----\nProc-Type: 4,ENCRYPTED\n\n" + ca.substr(ca.find("MII"));
  // The base64 is well formed, so this block gets past the PEM reader and fails in the certificate
  // parser.
  const std::string broken_der =
      "-----BEGIN CERTIFICATE-----\nAAECAwQF\n-----END CERTIFICATE-----\n";
  const std::string broken_base64 =
      "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n";
  const std::string no_certs =
      "error creating pool from ca.crt: data does not contain any valid RSA or ECDSA certificates";
  // An empty error means the check must succeed. The last case puts a good certificate first to
  // show that it does not excuse a bad one after it.
  const struct {
    std::string name, pem, error;
  } cases[] = {
      {"one CA", ca, ""},
      {"bundle with text and a key around it",
       "comment\n" + std::string(kClientKeyPem) + ca + kClientCertPem + "trailer\n", ""},
      {"empty", "", no_certs},
      {"only a key", kClientKeyPem, no_certs},
      {"certificate block with headers is skipped", with_header, no_certs},
      {"malformed block does not hide the next", broken_base64 + ca, ""},
      {"unparsable certificate", ca + broken_der,
       "error creating pool from ca.crt: failed to parse certificate: wrong tag"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = CheckCaBundle("ca.crt", c.pem);
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << r.error().text();
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(c.error, r.error().text());
    }
  }
}

TEST(CheckCaFileTest, ReadFailureIsTheSystemError) {
  FakeSystem system;
  system.files["/sa/ca.crt"] = kCaPem;
  EXPECT_TRUE(CheckCaFile("/sa/ca.crt", system).ok());
  auto r = CheckCaFile("/sa/none", system);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ("open /sa/none: no such file or directory", r.error().text());
  // Nothing is stored under this path, so the injected errno alone separates this error from the
  // missing file's.
  system.open_errors["/sa/locked"] = EACCES;
  r = CheckCaFile("/sa/locked", system);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ("open /sa/locked: permission denied", r.error().text());
}

}  // namespace
}  // namespace pr::cluster
