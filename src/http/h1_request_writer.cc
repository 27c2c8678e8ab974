#include "http/h1_request_writer.h"

#include <fmt/format.h>

#include "base/quote.h"
#include "base/strings.h"
#include "http/header_safety.h"

namespace pr::http {
namespace {

// Non-empty, and nothing that could end the request line or split it into more words.
bool IsLineSafe(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (c <= ' ' || c == 0x7f) return false;
  }
  return true;
}

bool IsWritersOwn(std::string_view name) {
  return EqualsIgnoringAsciiCase(name, "Host") || EqualsIgnoringAsciiCase(name, "Content-Length") ||
         EqualsIgnoringAsciiCase(name, "Transfer-Encoding");
}

}  // namespace

Result<std::string> WriteH1RequestHead(const H1RequestHead& request) {
  bool token = !request.method.empty();
  for (unsigned char c : request.method) token = token && IsHttpTokenChar(c);
  if (!token) return Error(fmt::format("invalid method {}", Quote(request.method)));
  if (!IsLineSafe(request.target)) return Error("invalid request target");
  if (!IsLineSafe(request.host)) return Error(fmt::format("invalid Host {}", Quote(request.host)));
  // The writer's own fields that carry outside text pass the same check as the request's.
  HttpHeaders own;
  if (!request.proxy_authorization.empty()) {
    own.Add("Proxy-Authorization", std::string(request.proxy_authorization));
  }
  if (Result<void> safe = CheckHeaderSafety(own); !safe.ok()) return safe.error();
  static const HttpHeaders kNone;
  const HttpHeaders& headers = request.headers != nullptr ? *request.headers : kNone;
  if (Result<void> safe = CheckHeaderSafety(headers); !safe.ok()) return safe.error();

  std::string out =
      fmt::format("{} {} HTTP/1.1\r\nHost: {}\r\n", request.method, request.target, request.host);
  if (request.accept_gzip) out += "Accept-Encoding: gzip\r\n";
  if (!request.proxy_authorization.empty()) {
    out += fmt::format("Proxy-Authorization: {}\r\n", request.proxy_authorization);
  }
  for (const HttpHeader& field : headers.all()) {
    if (IsWritersOwn(field.name)) continue;
    out += field.name;
    out += ": ";
    out += field.value;
    out += "\r\n";
  }
  // As before: a POST always states its length, other methods only with a body.
  if (request.body_size || request.method == "POST") {
    out += fmt::format("Content-Length: {}\r\n", request.body_size.value_or(0));
  }
  out += "\r\n";
  return out;
}

}  // namespace pr::http
