#include "cluster/credentials/exec_credential.h"

#include <string>
#include <utility>

#include "api/meta/time.h"
#include "base/base64.h"
#include "base/json_reader.h"
#include "base/json_writer.h"
#include "base/quote.h"

namespace pr::cluster {
namespace {

void WriteCluster(JsonWriter& w, const ExecCluster& c, const std::string& config_json) {
  w.BeginObject();
  w.Key("server");
  w.String(c.server);
  if (!c.tls_server_name.empty()) {
    w.Key("tls-server-name");
    w.String(c.tls_server_name);
  }
  if (c.insecure_skip_tls_verify) {
    w.Key("insecure-skip-tls-verify");
    w.Bool(true);
  }
  if (!c.certificate_authority_data.empty()) {
    w.Key("certificate-authority-data");
    w.String(Base64Encode(c.certificate_authority_data));
  }
  if (!c.proxy_url.empty()) {
    w.Key("proxy-url");
    w.String(c.proxy_url);
  }
  if (c.disable_compression) {
    w.Key("disable-compression");
    w.Bool(true);
  }
  if (!config_json.empty()) {
    w.Key("config");
    w.Raw(config_json);
  }
  w.EndObject();
}

Error DecodeError(std::string_view problem) {
  return Error("decoding stdout: " + std::string(problem));
}

// The string member `key` of `object` ("" when absent or null). A value of another type is an
// error that names the field and the type found, never the value itself.
Result<std::string> StringMember(const JsonValue& object, std::string_view key,
                                 std::string_view where) {
  const JsonValue* v = object.Find(key);
  if (v == nullptr || v->is_null()) return std::string();
  if (v->kind != JsonValue::Kind::kString) {
    return DecodeError(std::string(where) + ": expected a string, got " +
                       std::string(KindName(v->kind)));
  }
  return v->text;
}

Result<std::optional<std::chrono::system_clock::time_point>> ExpirationMember(
    const JsonValue& status) {
  const JsonValue* v = status.Find("expirationTimestamp");
  if (v == nullptr || v->is_null()) return std::optional<std::chrono::system_clock::time_point>();
  if (v->kind != JsonValue::Kind::kString) {
    return DecodeError(std::string("status.expirationTimestamp: expected a string, got ") +
                       std::string(KindName(v->kind)));
  }
  Result<meta::Time> t = meta::Time::ParseRfc3339(v->text);
  if (!t.ok()) {
    // The time parser's message repeats the text; describe the problem without it.
    return DecodeError("status.expirationTimestamp: not an RFC 3339 date-time");
  }
  using namespace std::chrono;
  // RFC 3339 reaches from year 1 to 9999, the clock's nanoseconds only from 1677 to 2262: an
  // expiry beyond that range is clamped (still later, or earlier, than any "now") rather than
  // overflowing the conversion.
  constexpr int64_t kLatest = duration_cast<seconds>(system_clock::duration::max()).count() - 1;
  constexpr int64_t kEarliest = duration_cast<seconds>(system_clock::duration::min()).count() + 1;
  if (t->UnixSeconds() > kLatest) return std::optional(system_clock::time_point::max());
  if (t->UnixSeconds() < kEarliest) return std::optional(system_clock::time_point::min());
  system_clock::time_point point = system_clock::time_point(
      duration_cast<system_clock::duration>(seconds(t->UnixSeconds()) + nanoseconds(t->Nanos())));
  return std::optional<system_clock::time_point>(point);
}

}  // namespace

Result<std::string> EncodeExecCredential(std::string_view api_version, bool interactive,
                                         const std::optional<ExecCluster>& cluster) {
  std::string config_json;
  if (cluster && cluster->config && !cluster->config->is_null()) {
    // JsonValue keeps numbers as their source text, and a configuration read from YAML may
    // carry one that JSON does not allow; reading the text back catches that.
    config_json = WriteJsonCompact(*cluster->config);
    Result<JsonValue> check = ParseJson(config_json);
    if (!check.ok()) {
      return Error::Wrap("encode ExecCredentials: cluster config: " + check.error().text(),
                         check.error());
    }
  }
  JsonWriter w;
  w.BeginObject();
  w.Key("kind");
  w.String("ExecCredential");
  w.Key("apiVersion");
  w.String(api_version);
  w.Key("spec");
  w.BeginObject();
  if (cluster) {
    w.Key("cluster");
    WriteCluster(w, *cluster, config_json);
  }
  w.Key("interactive");
  w.Bool(interactive);
  w.EndObject();
  w.EndObject();
  std::string out = w.Take();
  out += '\n';
  return out;
}

Result<ExecCredentialStatus> DecodeExecCredential(std::string_view api_version,
                                                  std::string_view output) {
  Result<JsonValue> parsed = ParseJson(output);
  if (!parsed.ok()) {
    // The reader names the problem and its offset, not the text around it.
    return Error::Wrap("decoding stdout: " + parsed.error().text(), parsed.error());
  }
  const JsonValue& doc = *parsed;
  if (doc.kind != JsonValue::Kind::kObject) {
    return DecodeError(std::string("expected an ExecCredential object, got ") +
                       std::string(KindName(doc.kind)));
  }
  Result<std::string> kind = StringMember(doc, "kind", "kind");
  if (!kind.ok()) return kind.error();
  Result<std::string> version = StringMember(doc, "apiVersion", "apiVersion");
  if (!version.ok()) return version.error();
  if (kind->empty()) return DecodeError("Object 'Kind' is missing in the output");
  if (version->empty()) return DecodeError("Object 'apiVersion' is missing in the output");
  if (*version != api_version) {
    return Error("exec plugin is configured to use API version " + std::string(api_version) +
                 ", plugin returned version " + *version);
  }
  if (*kind != "ExecCredential") {
    return DecodeError("no kind " + Quote(*kind) + " is registered for version " +
                       Quote(api_version));
  }

  const JsonValue* status = doc.Find("status");
  if (status == nullptr || status->is_null()) {
    return Error("exec plugin didn't return a status field");
  }
  if (status->kind != JsonValue::Kind::kObject) {
    return DecodeError(std::string("status: expected an object, got ") +
                       std::string(KindName(status->kind)));
  }
  ExecCredentialStatus out;
  Result<std::string> token = StringMember(*status, "token", "status.token");
  if (!token.ok()) return token.error();
  Result<std::string> cert =
      StringMember(*status, "clientCertificateData", "status.clientCertificateData");
  if (!cert.ok()) return cert.error();
  Result<std::string> key = StringMember(*status, "clientKeyData", "status.clientKeyData");
  if (!key.ok()) return key.error();
  auto expiration = ExpirationMember(*status);
  if (!expiration.ok()) return expiration.error();

  if (token->empty() && cert->empty() && key->empty()) {
    return Error("exec plugin didn't return a token or cert/key pair");
  }
  if (cert->empty() != key->empty()) {
    return Error("exec plugin returned only certificate or key, not both");
  }
  out.token = std::move(*token);
  out.client_certificate_data = std::move(*cert);
  out.client_key_data = std::move(*key);
  out.expiration = *expiration;
  return out;
}

}  // namespace pr::cluster
