#include "cluster/credentials/exec_credential.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/json_reader.h"

namespace pr::cluster {
namespace {

using std::chrono::system_clock;

TEST(EncodeExecCredentialTest, WritesCompactJsonWithFinalNewline) {
  ExecCluster full;
  full.server = "https://127.0.0.1:6443/a<b";
  full.tls_server_name = "api.internal.test";
  full.insecure_skip_tls_verify = true;
  full.certificate_authority_data = "CA\n";
  full.proxy_url = "http://proxy:3128";
  full.disable_compression = true;
  full.config = JsonValue::Object({{"audience", JsonValue::String("x")},
                                   {"n", JsonValue::Number("1.5e3")},
                                   {"list", JsonValue::Array({JsonValue::Bool(false)})}});
  ExecCluster minimal;
  minimal.server = "https://h";

  struct Case {
    const char* name;
    const char* api_version;
    bool interactive;
    std::optional<ExecCluster> cluster;
    std::string want;
  } cases[] = {
      {"no cluster", kExecApiVersionV1, false, std::nullopt,
       R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)"
       R"("spec":{"interactive":false}})"
       "\n"},
      {"every cluster field", kExecApiVersionV1Beta1, true, full,
       R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1beta1",)"
       R"("spec":{"cluster":{"server":"https://127.0.0.1:6443/a\u003cb",)"
       R"("tls-server-name":"api.internal.test","insecure-skip-tls-verify":true,)"
       R"("certificate-authority-data":"Q0EK","proxy-url":"http://proxy:3128",)"
       R"("disable-compression":true,"config":{"audience":"x","n":1.5e3,"list":[false]}},)"
       R"("interactive":true}})"
       "\n"},
      {"empty fields left out", kExecApiVersionV1, false, minimal,
       R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)"
       R"("spec":{"cluster":{"server":"https://h"},"interactive":false}})"
       "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::string> got = EncodeExecCredential(c.api_version, c.interactive, c.cluster);
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(c.want, *got);
  }
}

TEST(EncodeExecCredentialTest, ConfigThatIsNotJsonFails) {
  ExecCluster cluster;
  cluster.server = "https://h";
  cluster.config = JsonValue::Object({{"n", JsonValue::Number(".inf")}});
  Result<std::string> got = EncodeExecCredential(kExecApiVersionV1, false, cluster);
  ASSERT_FALSE(got.ok());
  Result<JsonValue> reread = ParseJson(R"({"n":.inf})");
  ASSERT_FALSE(reread.ok());
  EXPECT_EQ("encode ExecCredentials: cluster config: " + reread.error().text(), got.error().text());
}

TEST(DecodeExecCredentialTest, RefusesBadOutput) {
  struct Case {
    const char* output;
    std::string want;
  } cases[] = {
      {R"("a string")", "decoding stdout: expected an ExecCredential object, got a string"},
      {R"({"apiVersion":"client.authentication.k8s.io/v1","status":{"token":"t"}})",
       "decoding stdout: Object 'Kind' is missing in the output"},
      {R"({"kind":"ExecCredential","status":{"token":"t"}})",
       "decoding stdout: Object 'apiVersion' is missing in the output"},
      {R"({"kind":7,"apiVersion":"client.authentication.k8s.io/v1"})",
       "decoding stdout: kind: expected a string, got a number"},
      {R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1beta1",)"
       R"("status":{"token":"t"}})",
       "exec plugin is configured to use API version client.authentication.k8s.io/v1, plugin "
       "returned version client.authentication.k8s.io/v1beta1"},
      {R"({"kind":"Secret","apiVersion":"client.authentication.k8s.io/v1"})",
       "decoding stdout: no kind \"Secret\" is registered for version "
       "\"client.authentication.k8s.io/v1\""},
      {R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1"})",
       "exec plugin didn't return a status field"},
      {R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)"
       R"("status":null})",
       "exec plugin didn't return a status field"},
      {R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)"
       R"("status":["t"]})",
       "decoding stdout: status: expected an object, got an array"},
      {R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)"
       R"("status":{}})",
       "exec plugin didn't return a token or cert/key pair"},
      {R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)"
       R"("status":{"token":"","clientCertificateData":null}})",
       "exec plugin didn't return a token or cert/key pair"},
      {R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)"
       R"("status":{"clientKeyData":"KEY"}})",
       "exec plugin returned only certificate or key, not both"},
      {R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)"
       R"("status":{"token":"t","clientCertificateData":"CERT"}})",
       "exec plugin returned only certificate or key, not both"},
      {R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)"
       R"("status":{"token":true}})",
       "decoding stdout: status.token: expected a string, got a boolean"},
      {R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)"
       R"("status":{"token":"t","clientKeyData":{}}})",
       "decoding stdout: status.clientKeyData: expected a string, got an object"},
      {R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)"
       R"("status":{"token":"t","expirationTimestamp":"tomorrow"}})",
       "decoding stdout: status.expirationTimestamp: not an RFC 3339 date-time"},
      {R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)"
       R"("status":{"token":"t","expirationTimestamp":1714558830}})",
       "decoding stdout: status.expirationTimestamp: expected a string, got a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    Result<ExecCredentialStatus> got = DecodeExecCredential(kExecApiVersionV1, c.output);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(c.want, got.error().text());
  }
}

TEST(DecodeExecCredentialTest, NotJsonGivesTheReadersProblem) {
  const std::string output = "token: abc";
  Result<JsonValue> direct = ParseJson(output);
  ASSERT_FALSE(direct.ok());
  Result<ExecCredentialStatus> got = DecodeExecCredential(kExecApiVersionV1, output);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ("decoding stdout: " + direct.error().text(), got.error().text());
}

// Whatever is wrong with the output, the error never repeats a secret from it.
TEST(DecodeExecCredentialTest, ErrorsNeverQuoteTheOutput) {
  const char* outputs[] = {
      "s3cr3t-value",
      R"({"token":"s3cr3t-value"})",
      R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1","token":)"
      R"("s3cr3t-value"})",
      R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)"
      R"("status":{"clientKeyData":"s3cr3t-value"}})",
      R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)"
      R"("status":{"token":"s3cr3t-value","expirationTimestamp":"s3cr3t-value"}})",
      R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)"
      R"("status":{"token":"s3cr3t-value",)",
      R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)"
      R"("status":{"token":"s3cr3t-value"}} trailing s3cr3t-value)",
  };
  for (const char* output : outputs) {
    SCOPED_TRACE(output);
    Result<ExecCredentialStatus> got = DecodeExecCredential(kExecApiVersionV1, output);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(std::string::npos, got.error().text().find("s3cr3t")) << got.error().text();
  }
}

TEST(DecodeExecCredentialTest, ReadsStatus) {
  using namespace std::chrono;
  const system_clock::time_point may1 = sys_days(year(2024) / 5 / 1) + 10h + 20min + 30s;
  struct Case {
    const char* output;
    ExecCredentialStatus want;
  } cases[] = {
      {R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1beta1",)"
       R"("spec":{"interactive":false},"status":{"token":"tok"}})",
       {"tok", "", "", std::nullopt}},
      {R"({"apiVersion":"client.authentication.k8s.io/v1beta1","kind":"ExecCredential",)"
       R"("status":{"token":"old","token":"new","extra":1,"expirationTimestamp":)"
       R"("2024-05-01T10:20:30Z"}})",
       {"new", "", "", may1}},
      {R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1beta1",)"
       R"("status":{"clientCertificateData":"CERT","clientKeyData":"KEY",)"
       R"("expirationTimestamp":"2024-05-01T12:20:30.5+02:00"}})",
       {"", "CERT", "KEY", may1 + 500ms}},
      {R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1beta1",)"
       R"("status":{"token":"t","clientCertificateData":"C","clientKeyData":"K",)"
       R"("expirationTimestamp":null}})",
       {"t", "C", "K", std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    Result<ExecCredentialStatus> got = DecodeExecCredential(kExecApiVersionV1Beta1, c.output);
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(c.want.token, got->token);
    EXPECT_EQ(c.want.client_certificate_data, got->client_certificate_data);
    EXPECT_EQ(c.want.client_key_data, got->client_key_data);
    EXPECT_EQ(c.want.expiration, got->expiration);
  }
}

// Found by fuzzing: an expiry after 2262 (or before 1677) overflowed the conversion to the
// system clock, which is undefined behaviour; it is now clamped to the clock's range.
TEST(DecodeExecCredentialTest, ExpiryOutsideTheClockRangeDoesNotOverflow) {
  struct Case {
    const char* timestamp;
    system_clock::time_point want;
  } cases[] = {
      {"4060-01-02T03:04:05Z", system_clock::time_point::max()},
      {"9999-12-31T23:59:59.999999999Z", system_clock::time_point::max()},
      {"0001-01-01T00:00:00Z", system_clock::time_point::min()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timestamp);
    const std::string output =
        std::string(R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)"
                    R"("status":{"token":"t","expirationTimestamp":")") +
        c.timestamp + R"("}})";
    Result<ExecCredentialStatus> got = DecodeExecCredential(kExecApiVersionV1, output);
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(c.want, got->expiration);
  }
}

}  // namespace
}  // namespace pr::cluster
