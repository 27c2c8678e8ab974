// Test helpers for the credential plugin code: a fake system with the plugin installed, a fake
// transport, ExecCredential answers, and two fixed client certificate pairs.
#ifndef PUBLISH_ROUTE_CLUSTER_CREDENTIALS_EXEC_FAKES_TEST_UTIL_H_
#define PUBLISH_ROUTE_CLUSTER_CREDENTIALS_EXEC_FAKES_TEST_UTIL_H_

#include <deque>
#include <string>
#include <vector>

#include "base/fake_system_test_util.h"
#include "base/json.h"
#include "base/json_writer.h"
#include "http/message.h"

namespace pr::cluster {

// Makes `system` a machine with the plugin installed: "PATH" names /opt/none (empty) and
// /usr/bin, where /usr/bin/plugin is executable; HOME is /root.
inline void InstallPlugin(FakeSystem& system) {
  system.environment = {"PATH=/opt/none:/usr/bin", "HOME=/root"};
  system.executables = {"/usr/bin/plugin"};
}

// The transport below the plugin's decorator: records requests, answers from a script.
class PluginTestTransport : public http::RoundTripper {
 public:
  Result<http::HttpResponse> RoundTrip(const http::HttpRequest& request) override {
    requests.push_back(request);
    if (answers.empty()) return Error("fake transport: no answer");
    Result<http::HttpResponse> r = answers.front();
    answers.pop_front();
    return r;
  }
  std::vector<http::HttpRequest> requests;
  std::deque<Result<http::HttpResponse>> answers;
};

// A plugin answer of `api_version` with the given status fields (empty ones left out).
inline std::string ExecAnswer(const std::string& api_version, const std::string& token,
                              const std::string& expiration = "", const std::string& cert = "",
                              const std::string& key = "") {
  JsonWriter w;
  w.BeginObject();
  w.Key("kind");
  w.String("ExecCredential");
  w.Key("apiVersion");
  w.String(api_version);
  w.Key("status");
  w.BeginObject();
  if (!token.empty()) {
    w.Key("token");
    w.String(token);
  }
  if (!expiration.empty()) {
    w.Key("expirationTimestamp");
    w.String(expiration);
  }
  if (!cert.empty()) {
    w.Key("clientCertificateData");
    w.String(cert);
    w.Key("clientKeyData");
    w.String(key);
  }
  w.EndObject();
  w.EndObject();
  return w.Take();
}

// Two self-signed EC client certificates with their keys (A: PKCS #8, B: SEC 1).
inline constexpr char kPluginCertA[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBfDCCASOgAwIBAgIUa2W6K8K0iMe6LUjmYjfcPiZ/pDMwCgYIKoZIzj0EAwIw\n"
    "EzERMA8GA1UEAwwIcGx1Z2luLWEwIBcNMjYxMjIyMDEzOTU3WhgPMjEyNjExMjgw\n"
    "MTM5NTdaMBMxETAPBgNVBAMMCHBsdWdpbi1hMFkwEwYHKoZIzj0CAQYIKoZIzj0D\n"
    "AQcDQgAEQsqr7aW88yksLAd1lFKB7zmT+5d4LlL7lNzFzD8UbaS2cVCQVStBY4ZL\n"
    "V+aoelXcdwjFOiRa2caUGXIkayxqqqNTMFEwHQYDVR0OBBYEFD1hk9p0ilSpTmlD\n"
    "KIMd+Bw4wdiFMB8GA1UdIwQYMBaAFD1hk9p0ilSpTmlDKIMd+Bw4wdiFMA8GA1Ud\n"
    "EwEB/wQFMAMBAf8wCgYIKoZIzj0EAwIDRwAwRAIgMbz8IFxr4dbf1rR4/7o9r5Z3\n"
    "mqCf8V2qqW1uMRcS46ECIHBOhwKGLfZlXvmhnNIrQRUbWcOwo2lDywPizsGEyiGx\n"
    "-----END CERTIFICATE-----\n";
inline constexpr char kPluginKeyA[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQggnhhFYw03rVknv2i\n"
    "WbxqXSsud68/1kPcWqPh6GTlMlqhRANCAARCyqvtpbzzKSwsB3WUUoHvOZP7l3gu\n"
    "UvuU3MXMPxRtpLZxUJBVK0FjhktX5qh6Vdx3CMU6JFrZxpQZciRrLGqq\n"
    "-----END PRIVATE KEY-----\n";
inline constexpr char kPluginCertB[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBfjCCASOgAwIBAgIUVw4fXKbOE/jYS4THL25Bsiih4XwwCgYIKoZIzj0EAwIw\n"
    "EzERMA8GA1UEAwwIcGx1Z2luLWIwIBcNMjYxMjIyMDEzOTU3WhgPMjEyNjExMjgw\n"
    "MTM5NTdaMBMxETAPBgNVBAMMCHBsdWdpbi1iMFkwEwYHKoZIzj0CAQYIKoZIzj0D\n"
    "AQcDQgAEUv0ScbOoH3k7jb8LfcN3gZ9PdaTWmgOjYhbntWvz0WwpRspJmNG+24Dy\n"
    "HwBiGpDIUI9a9XE8B/8W6Or+SjRloKNTMFEwHQYDVR0OBBYEFEDIgEzA8soXRtij\n"
    "8djkaBmuxctsMB8GA1UdIwQYMBaAFEDIgEzA8soXRtij8djkaBmuxctsMA8GA1Ud\n"
    "EwEB/wQFMAMBAf8wCgYIKoZIzj0EAwIDSQAwRgIhAJOAlYVYdevIyilXfDsqgIrn\n"
    "KUgV4eZKAXAozQ1Fm+jGAiEAzVbzkmAThK2wkZCuAScREIRtyoV483fae9PIKeAd\n"
    "UkY=\n"
    "-----END CERTIFICATE-----\n";
inline constexpr char kPluginKeyB[] =
    "-----BEGIN EC PRIVATE KEY-----\n"
    "MHcCAQEEID4FXoCsudBV84oTOnJPA0rn1pC+ucmpFQV+Zm3OXgPooAoGCCqGSM49\n"
    "AwEHoUQDQgAEUv0ScbOoH3k7jb8LfcN3gZ9PdaTWmgOjYhbntWvz0WwpRspJmNG+\n"
    "24DyHwBiGpDIUI9a9XE8B/8W6Or+SjRloA==\n"
    "-----END EC PRIVATE KEY-----\n";

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CREDENTIALS_EXEC_FAKES_TEST_UTIL_H_
