/*
 * Exercises the path from TlsSettings to a presented client pair, with files held in memory and a
 * clock moved by hand. The making tests pin down which error wins and which files are read, the
 * source test counts reads across the one-second reload limit, and the last tests check key errors
 * and verification texts. FakeFiles logs the path of each read, so a test can prove that a file
 * was left alone.
 */
#include "cluster/tls_config.h"

#include <gtest/gtest.h>

#include <map>

#include "cluster/fake_clock_test_util.h"
#include "cluster/tls_fixtures_test_util.h"
#include "cluster/tls_openssl.h"

namespace pr::cluster {
namespace {

using namespace fixtures;

// Files in memory; a missing one fails as the system would.
struct FakeFiles {
  std::map<std::string, std::string> files;
  std::vector<std::string> reads;
  // The returned reader captures this object by pointer, so the FakeFiles must stay in place for
  // as long as a config or source made with the reader is used. Changes to the map show up in the
  // next read.
  FileReader Reader() {
    return [this](const std::string& path) -> Result<std::string> {
      // Logged before the lookup, so failed reads count too.
      reads.push_back(path);
      auto it = files.find(path);
      if (it == files.end()) return Error("open " + path + ": no such file or directory");
      return it->second;
    };
  }
};

// Builds settings inside a table entry. The plain function pointer accepts only lambdas without
// captures.
TlsSettings Tls(void (*fill)(TlsSettings&)) {
  TlsSettings t;
  fill(t);
  return t;
}

TEST(MakeTlsConfigTest, NoTlsFieldsNoConfig) {
  FakeFiles files;
  FakeClock clock;
  TlsSettings only_cert;  // a certificate without key is no TLS field
  only_cert.cert_file = "/c";
  for (const TlsSettings& tls : {TlsSettings{}, only_cert}) {
    Result<std::optional<TlsConfig>> config = MakeTlsConfig(tls, files.Reader(), clock);
    ASSERT_TRUE(config.ok());
    EXPECT_FALSE(config->has_value());
  }
  // The certificate file was not even opened: the check for TLS fields comes before the first
  // read.
  EXPECT_TRUE(files.reads.empty());
}

// Each case fails at a different step of MakeTlsConfig, or has two faults and shows which one is
// reported. The texts are compared whole, since callers see them as they are.
TEST(MakeTlsConfigTest, MakingFailures) {
  struct Case {
    std::string name;
    TlsSettings tls;
    std::string want;
  } cases[] = {
      {"ca file unreadable", Tls([](TlsSettings& t) { t.ca_file = "/missing/ca.crt"; }),
       "open /missing/ca.crt: no such file or directory"},
      {"file error comes before the insecure conflict", Tls([](TlsSettings& t) {
         t.insecure = true;
         t.ca_file = "/missing/ca.crt";
       }),
       "open /missing/ca.crt: no such file or directory"},
      {"ca data with insecure", Tls([](TlsSettings& t) {
         // Inline data passes the read step untouched, so the conflict is the first thing that can
         // fail.
         t.insecure = true;
         t.ca_data = kCaPem;
       }),
       "specifying a root certificates file with the insecure flag is not allowed"},
      {"ca file with insecure", Tls([](TlsSettings& t) {
         t.insecure = true;
         t.ca_file = "/ca.crt";
       }),
       "specifying a root certificates file with the insecure flag is not allowed"},
      {"not PEM", Tls([](TlsSettings& t) { t.ca_data = "just text"; }),
       "unable to load root certificates: unable to parse bytes as PEM block"},
      {"only a key block", Tls([](TlsSettings& t) { t.ca_data = kClientKeyPem; }),
       "unable to load root certificates: no valid certificate authority data seen"},
      {"broken certificate", Tls([](TlsSettings& t) {
         // The body is well-formed Base64, so the PEM reader does yield a block and the failure
         // comes from parsing the certificate inside it.
         t.ca_data = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
       }),
       "unable to load root certificates: failed to parse certificate: asn1 encoding routines: "
       "wrong tag"},
      {"key file unreadable", Tls([](TlsSettings& t) {
         // The certificate is inline and the key is a file, which still makes a pair, so the key
         // file is read and its absence reported.
         t.key_file = "/k";
         t.cert_data = kClientCertPem;
       }),
       "open /k: no such file or directory"},
      {"inline pair mismatch", Tls([](TlsSettings& t) {
         t.cert_data = kClientCertPem;
         t.key_data = kOtherKeyPem;
       }),
       "tls: private key does not match public key"},
      {"inline cert without PEM", Tls([](TlsSettings& t) {
         // The certificate half is examined first, so the good key beside it plays no part.
         t.cert_data = "x";
         t.key_data = kClientKeyPem;
       }),
       "tls: failed to find any PEM data in certificate input"},
      {"inline key is a certificate", Tls([](TlsSettings& t) {
         // The input does hold a PEM block, but not one whose type is a private key, and that
         // gives the same text as no PEM at all.
         t.cert_data = kClientCertPem;
         t.key_data = kCaPem;
       }),
       "tls: failed to find any PEM data in key input"},
      {"inline cert data, key file mismatching", Tls([](TlsSettings& t) {
         // The file exists and is read, then the pair is treated as inline and checked at once.
         // With both halves as files, the mismatch would surface only from Current.
         t.key_file = "/other.key";
         t.cert_data = kClientCertPem;
       }),
       "tls: private key does not match public key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFiles files;
    files.files = {{"/ca.crt", kCaPem}, {"/other.key", kOtherKeyPem}};
    FakeClock clock;
    Result<std::optional<TlsConfig>> config = MakeTlsConfig(c.tls, files.Reader(), clock);
    ASSERT_FALSE(config.ok());
    EXPECT_EQ(config.error().text(), c.want);
  }
}

TEST(MakeTlsConfigTest, InlineDataWinsAndCaIsReencoded) {
  FakeFiles files;
  FakeClock clock;
  // Surrounds the CA certificate with everything that must be dropped: leading text with a CRLF
  // ending, a private key block and trailing text without a newline.
  std::string noisy = std::string("text before\r\n") + kClientKeyPem + kCaPem + "trailer";
  TlsSettings tls;
  tls.server_name = "api.test";
  // This path is not in the fake files, so any attempt to read it would fail the call.
  tls.ca_file = "/never-read";
  tls.ca_data = noisy;
  tls.next_protos = {"http/1.1"};
  Result<std::optional<TlsConfig>> config = MakeTlsConfig(tls, files.Reader(), clock);
  ASSERT_TRUE(config.ok()) << config.error().text();
  ASSERT_TRUE(config->has_value());
  const TlsConfig& c = **config;
  EXPECT_TRUE(files.reads.empty());
  ASSERT_TRUE(c.root_pem.has_value());
  // The fixture starts with a newline that the PEM writer does not produce, so one is put in front
  // before comparing.
  EXPECT_EQ("\n" + *c.root_pem, kCaPem);  // only the certificate, in canonical PEM
  EXPECT_EQ(c.server_name, "api.test");
  EXPECT_EQ(c.next_protos, std::vector<std::string>{"http/1.1"});
  EXPECT_EQ(c.client_certificate, nullptr);
}

TEST(MakeTlsConfigTest, InlinePairIsPresentedAsGiven) {
  FakeFiles files;
  FakeClock clock;
  TlsSettings tls;
  tls.cert_data = kClientCertPem;
  tls.key_data = kClientKeyPem;
  Result<std::optional<TlsConfig>> config = MakeTlsConfig(tls, files.Reader(), clock);
  ASSERT_TRUE(config.ok()) << config.error().text();
  ASSERT_NE((*config)->client_certificate, nullptr);
  Result<std::optional<ClientCertificate>> pair = (*config)->client_certificate->Current();
  ASSERT_TRUE(pair.ok());
  // The pair is compared with the original text: unlike the CA, it is only checked, not encoded
  // again.
  EXPECT_EQ(**pair, (ClientCertificate{kClientCertPem, kClientKeyPem}));
  EXPECT_FALSE((*config)->root_pem.has_value());
}

// Follows one source through a first load, a reuse, a reload that finds a mismatch and a reload
// that finds no file. The read count goes 2, 2, 4, 5 after the log is cleared.
TEST(FilePairSourceTest, LoadsOnDemandAtMostOnceASecond) {
  FakeFiles files;
  files.files = {{"/c", kClientCertPem}, {"/k", kClientKeyPem}};
  FakeClock clock;
  TlsSettings tls;
  tls.cert_file = "/c";
  tls.key_file = "/k";
  Result<std::optional<TlsConfig>> config = MakeTlsConfig(tls, files.Reader(), clock);
  ASSERT_TRUE(config.ok()) << config.error().text();
  EXPECT_EQ(files.reads, (std::vector<std::string>{"/c", "/k"}));  // readable at making time
  std::shared_ptr<ClientCertificateSource> source = (*config)->client_certificate;
  ASSERT_NE(source, nullptr);
  // Drops the two reads made while building the config, so the counts below belong to the source
  // alone.
  files.reads.clear();

  // Reads both files again, because the content read at making time was not handed to the source.
  EXPECT_EQ(**source->Current(), (ClientCertificate{kClientCertPem, kClientKeyPem}));
  files.files["/k"] = kOtherKeyPem;  // rotated to a mismatching key
  // At 999 ms the cached pair is still good, so the mismatching key goes unnoticed and the count
  // stays at 2.
  clock.Advance(std::chrono::milliseconds(999));
  EXPECT_TRUE(source->Current().ok());
  EXPECT_EQ(files.reads.size(), 2u);

  // Reaches exactly 1000 ms after the load, the first moment at which the source reads again.
  clock.Advance(std::chrono::milliseconds(1));
  Result<std::optional<ClientCertificate>> bad = source->Current();
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "tls: private key does not match public key");
  files.files.erase("/c");
  // The mismatch error is cached for a second as well, so without this step the missing file would
  // not be noticed.
  clock.Advance(std::chrono::seconds(1));
  bad = source->Current();
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "open /c: no such file or directory");
  // The last load added one read, not two: when the certificate cannot be read, the key file is
  // not tried.
  EXPECT_EQ(files.reads.size(), 5u);
}

TEST(CheckKeyPairTest, ErrorsNeverShowTheKey) {
  // Still PEM and Base64, but no longer a valid key structure.
  std::string broken_key = kClientKeyPem;
  size_t body = broken_key.find("MI");
  ASSERT_NE(body, std::string::npos);
  // Swaps one character for a different Base64 letter, whatever stood there before, so the text
  // still decodes but the bytes differ.
  broken_key[body + 2] = broken_key[body + 2] == 'A' ? 'B' : 'A';
  Result<void> checked = CheckKeyPair({kClientCertPem, broken_key});
  ASSERT_FALSE(checked.ok());
  // Searching backwards from position 0 is a prefix test. The rest is OpenSSL's own reason and is
  // left open.
  EXPECT_EQ(checked.error().text().rfind("tls: failed to parse private key: ", 0), 0u)
      << checked.error().text();
  // Position 40 lies beyond the BEGIN line, so the slice is key material and not the marker text.
  std::string key_body = std::string(kClientKeyPem).substr(40, 20);
  EXPECT_EQ(checked.error().text().find(key_body), std::string::npos);
  // The added certificate only has to parse. The key is matched against the first one alone.
  EXPECT_TRUE(CheckKeyPair({std::string(kClientCertPem) + kCaPem, kClientKeyPem}).ok())
      << "a chain after the leaf is accepted";
}

TEST(VerifyResultTextTest, KnownCodes) {
  // Codes 20, 18 and 10 are among those the switch groups under its own wording; 23 is not listed
  // there and shows the fallback to OpenSSL's text.
  EXPECT_EQ(VerifyResultText(20), "certificate signed by unknown authority");
  EXPECT_EQ(VerifyResultText(18), "certificate signed by unknown authority");
  EXPECT_EQ(VerifyResultText(10), "certificate has expired or is not yet valid");
  EXPECT_EQ(VerifyResultText(23), "certificate revoked");
}

}  // namespace
}  // namespace pr::cluster
