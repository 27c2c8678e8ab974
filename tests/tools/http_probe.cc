// http_probe: a test driver for the HTTP client. It makes the client from a small JSON
// description of client settings (or from a kubeconfig), sends one request and prints the
// answer, so component tests can watch the transport without the route client.
//
//   http_probe DESCRIPTION.json
//
// The description (every member optional):
//   {"kubeconfig": PATH,               settings from LoadClientSettings(PATH) instead of below
//    "host": URL, "username", "password", "bearerToken", "bearerTokenFile", "userAgent",
//    "proxyUrl", "disableCompression": bool, "timeoutSeconds": n,
//    "impersonate": {"user", "uid", "groups": [..], "extra": {key: [..]}},
//    "tls": {"insecure": bool, "serverName", "caFile", "caData", "certFile", "certData",
//            "keyFile", "keyData", "nextProtos": [..]},
//    "request": {"method": "POST", "path": "/apis/x", "body": TEXT,
//                "headers": [[name, value], ..], "bodyLimit": n}}
// The request URL is the host followed by the path. On an answer, standard output gets one
// JSON object {"status", "protocol", "headers": [[name, value], ..], "body", "bodyError"
// (text or null), "bodyStreamError"} and the exit status is 0. A failure to make the client or
// to get an answer writes "error: TEXT" to standard error and exits with 2.
#include <cstdio>
#include <iostream>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "base/json_reader.h"
#include "base/json_writer.h"
#include "base/real_system.h"
#include "cluster/client_settings.h"
#include "cluster/http_transport.h"
#include "http/message.h"

namespace {

using pr::JsonValue;

std::string Text(const JsonValue& object, const char* key) {
  const JsonValue* v = object.Find(key);
  return v != nullptr && v->kind == JsonValue::Kind::kString ? v->text : "";
}

bool Flag(const JsonValue& object, const char* key) {
  const JsonValue* v = object.Find(key);
  return v != nullptr && v->kind == JsonValue::Kind::kBool && v->boolean;
}

std::vector<std::string> Texts(const JsonValue* array) {
  std::vector<std::string> out;
  if (array == nullptr) return out;
  for (const JsonValue& item : array->items) out.push_back(item.text);
  return out;
}

pr::Result<pr::cluster::ClientSettings> SettingsFrom(const JsonValue& d, pr::System& system) {
  if (const JsonValue* path = d.Find("kubeconfig"))
    return pr::cluster::LoadClientSettings(path->text, system);
  pr::cluster::ClientSettings s;
  s.host = Text(d, "host");
  s.username = Text(d, "username");
  s.password = Text(d, "password");
  s.bearer_token = Text(d, "bearerToken");
  s.bearer_token_file = Text(d, "bearerTokenFile");
  s.user_agent = Text(d, "userAgent");
  s.proxy_url = Text(d, "proxyUrl");
  s.disable_compression = Flag(d, "disableCompression");
  if (const JsonValue* t = d.Find("timeoutSeconds")) {
    s.timeout = std::chrono::seconds(pr::JsonNumberAsInt64(*t).value_or(0));
  }
  if (const JsonValue* imp = d.Find("impersonate")) {
    s.impersonate.user_name = Text(*imp, "user");
    s.impersonate.uid = Text(*imp, "uid");
    s.impersonate.groups = Texts(imp->Find("groups"));
    if (const JsonValue* extra = imp->Find("extra")) {
      for (const auto& [key, values] : extra->members) s.impersonate.extra[key] = Texts(&values);
    }
  }
  if (const JsonValue* tls = d.Find("tls")) {
    s.tls.insecure = Flag(*tls, "insecure");
    s.tls.server_name = Text(*tls, "serverName");
    s.tls.ca_file = Text(*tls, "caFile");
    s.tls.ca_data = Text(*tls, "caData");
    s.tls.cert_file = Text(*tls, "certFile");
    s.tls.cert_data = Text(*tls, "certData");
    s.tls.key_file = Text(*tls, "keyFile");
    s.tls.key_data = Text(*tls, "keyData");
    s.tls.next_protos = Texts(tls->Find("nextProtos"));
  }
  return s;
}

int Fail(const std::string& text) {
  std::cerr << "error: " << text << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return Fail("usage: http_probe DESCRIPTION.json");
  const std::unique_ptr<pr::System> system = pr::NewRealSystem();
  pr::Result<std::string> text = system->ReadFile(argv[1], pr::kReadLimit);
  if (!text.ok()) return Fail(text.error().text());
  pr::Result<JsonValue> description = pr::ParseJson(*text);
  if (!description.ok()) return Fail(description.error().text());
  pr::Result<pr::cluster::ClientSettings> settings = SettingsFrom(*description, *system);
  if (!settings.ok()) return Fail(settings.error().text());
  pr::Result<pr::http::HttpClient> client = pr::cluster::MakeHttpClient(*settings, *system);
  if (!client.ok()) return Fail(client.error().text());

  JsonValue none = JsonValue::Object();
  const JsonValue* r = description->Find("request");
  if (r == nullptr) r = &none;
  pr::http::HttpRequest request;
  request.method = Text(*r, "method").empty() ? "POST" : Text(*r, "method");
  std::string host = settings->host;
  while (!host.empty() && host.back() == '/') host.pop_back();
  request.url = host + Text(*r, "path");
  if (const JsonValue* body = r->Find("body")) {
    request.body = std::make_shared<const std::string>(body->text);
  }
  if (const JsonValue* headers = r->Find("headers")) {
    for (const JsonValue& pair : headers->items) {
      request.headers.Add(pair.items.at(0).text, pair.items.at(1).text);
    }
  }
  if (const JsonValue* limit = r->Find("bodyLimit")) {
    size_t n = static_cast<size_t>(pr::JsonNumberAsInt64(*limit).value_or(0));
    request.body_limit = [n](int, const pr::http::HttpHeaders&) { return n; };
  }

  pr::Result<pr::http::HttpResponse> answer = client->round_tripper->RoundTrip(request);
  if (!answer.ok()) return Fail(answer.error().text());
  pr::JsonWriter out;
  out.BeginObject();
  out.Key("status");
  out.Int(answer->status_code);
  out.Key("protocol");
  out.String(answer->protocol);
  out.Key("headers");
  out.BeginArray();
  for (const pr::http::HttpHeader& h : answer->headers.all()) {
    out.BeginArray();
    out.String(h.name);
    out.String(h.value);
    out.EndArray();
  }
  out.EndArray();
  out.Key("body");
  out.String(answer->body);
  out.Key("bodyError");
  if (answer->body_error) {
    out.String(answer->body_error->text());
  } else {
    out.Null();
  }
  out.Key("bodyStreamError");
  out.Bool(answer->body_stream_error);
  out.EndObject();
  std::cout << out.text() << "\n";
  return 0;
}
