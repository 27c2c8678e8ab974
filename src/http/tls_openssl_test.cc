#include "http/tls_openssl.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/asn1err.h>
#include <openssl/err.h>
#include <openssl/sslerr.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "http/dial.h"
#include "http/tls_conn.h"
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

// The text of a handshake with a server that answers in plain text.
std::string HandshakeWithPlainTextServer() {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listener, 1);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  Result<std::unique_ptr<Conn>> tcp = DialTcp("127.0.0.1", ntohs(a.sin_port), {});
  int peer = ::accept(listener, nullptr, nullptr);
  static constexpr char kAnswer[] = "HTTP/1.1 400 Bad Request\r\n\r\n";
  ::send(peer, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
  std::string text = "no connection";
  TlsClientOptions options;
  options.insecure = true;
  Result<std::unique_ptr<TlsContext>> ctx = TlsContext::Make(options);
  if (tcp.ok() && ctx.ok()) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    Result<TlsContext::Handshaken> done = (*ctx)->Handshake(std::move(*tcp), "127.0.0.1", deadline);
    text = done.ok() ? "handshake done" : done.error().text();
  }
  ::close(peer);
  ::close(listener);
  return text;
}

// An EC key encrypted with the pass phrase "x" (PKCS #8, AES-128-CBC).
constexpr char kEncryptedKeyPem[] = R"(-----BEGIN ENCRYPTED PRIVATE KEY-----
MIHsMFcGCSqGSIb3DQEFDTBKMCkGCSqGSIb3DQEFDDAcBAi+G6792gaKPAICCAAw
DAYIKoZIhvcNAgkFADAdBglghkgBZQMEAQIEED+se1cjG68aancnxWH8MPIEgZCb
jnXfYT+8d1CNHogDPr5o5nonW1O7k+lxyCTSLwfE7HwWwZ7w7wLSNr/N1WogCP8I
jhjb0hCutQ9pL8IBh9YYPsAOpdxL0zJmuszGFMYKpW7ZByIIXoNquwUSFMET/F2T
yu/TFbmhKxOezB8bdVcw6cngQCzlasvbX1lTvImQFWmsJOgbT3CGMvvI0a/TcEc=
-----END ENCRYPTED PRIVATE KEY-----
)";

template <typename T>
std::string ErrorText(const Result<T>& r) {
  return r.ok() ? "no error" : r.error().text();
}

// Runs in a process of its own, started as the shared object starts OpenSSL: a run that makes
// no error text never loads OpenSSL's texts (the sanitized build loads the crypto library's at
// once), and the first text made reads them; every text reads the same as when OpenSSL loads
// them all itself. Exits with 0 when all holds.
[[noreturn]] void MakeErrorTextsInFreshProcess() {
  InitOpenSslWithoutCleanup();
  std::string ca = kCaPem;
  bool ok = ReadPemBlocks(ca + kClientKeyPem, BadPemBlock::kFails).ok() &&
            ParseRootCertificates(ca).ok() && CheckKeyPair({kClientCertPem, kClientKeyPem}).ok() &&
            TlsContext::Make({}).ok();
  const unsigned long wrong_version = ERR_PACK(ERR_LIB_SSL, 0, SSL_R_WRONG_VERSION_NUMBER);
  const unsigned long wrong_tag = ERR_PACK(ERR_LIB_ASN1, 0, ASN1_R_WRONG_TAG);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const bool crypto_texts_deferred = false;
#else
  const bool crypto_texts_deferred = true;
#endif
  if (!ok || ERR_reason_error_string(wrong_version) != nullptr ||
      (crypto_texts_deferred && ERR_reason_error_string(wrong_tag) != nullptr)) {
    std::fprintf(stderr, "error texts loaded before any was made\n");
    std::_Exit(1);
  }
  std::string broken_key = kClientKeyPem;
  broken_key[broken_key.find("MI") + 2] ^= 1;
  const struct {
    std::string got, want;
  } cases[] = {
      {ErrorText(ParseCertificateDer(std::string("\x02\x01\x00", 3))), "wrong tag"},
      {ErrorText(ReadPemBlocks("-----BEGIN X-----\n!!\n-----END X-----\n", BadPemBlock::kFails)),
       "bad base64 decode"},
      {ErrorText(CheckPrivateKeyDer("\x02\x01\x00")), "unsupported"},
      {ErrorText(
           ParseRootCertificates("-----BEGIN CERTIFICATE-----\nAgEA\n-----END CERTIFICATE-----\n")),
       "failed to parse certificate: asn1 encoding routines: wrong tag"},
      {ErrorText(CheckKeyPair({kClientCertPem, broken_key})),
       "tls: failed to parse private key: DECODER routines: unsupported"},
      // A provider's reason: a key encrypted with a pass phrase, which is never asked for.
      {ErrorText(CheckKeyPair({kClientCertPem, kEncryptedKeyPem})),
       "tls: failed to parse private key: Provider routines: bad decrypt"},
      {HandshakeWithPlainTextServer(), "tls: handshake failed: wrong version number"},
  };
  int failures = 0;
  for (const auto& c : cases) {
    if (c.got == c.want) continue;
    std::fprintf(stderr, "got \"%s\", want \"%s\"\n", c.got.c_str(), c.want.c_str());
    ++failures;
  }
  std::_Exit(failures == 0 ? 0 : 1);
}

TEST(OpenSslErrorTextsTest, LoadedWhenTheFirstIsMadeAndUnchanged) {
  // A process of its own: this one has made OpenSSL load its texts at once.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(MakeErrorTextsInFreshProcess(), testing::ExitedWithCode(0), "");
}

TEST(VerifyResultTextTest, KnownCodes) {
  EXPECT_EQ(VerifyResultText(20), "certificate signed by unknown authority");
  EXPECT_EQ(VerifyResultText(18), "certificate signed by unknown authority");
  EXPECT_EQ(VerifyResultText(10), "certificate has expired or is not yet valid");
  EXPECT_EQ(VerifyResultText(23), "certificate revoked");
}

}  // namespace
}  // namespace pr::http
