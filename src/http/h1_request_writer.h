// The head of an HTTP/1.1 request as it goes on the wire: request line, Host, the request's
// own header fields in their order, and Content-Length.
//
//   POST /apis/x HTTP/1.1\r\n                (absolute-form "POST http://h:8080/apis/x" to a
//   Host: 10.0.0.1:6443\r\n                   plain http:// proxy)
//   Accept-Encoding: gzip\r\n                (only when asked for)
//   Proxy-Authorization: Basic ...\r\n       (only when given: the proxy's, absolute-form)
//   ...the request's own fields...
//   Content-Length: 2\r\n                    (a body, and every POST: 0 without body)
//   \r\n
//
// Nothing else is added (no Expect, no Connection, no User-Agent of its own). Host,
// Content-Length and Transfer-Encoding are the writer's alone: fields of those names in the
// request are left out, so a request can never carry two framings. The body is not part of
// the head: the caller sends it after, from where it lies.
#ifndef PUBLISH_ROUTE_HTTP_H1_REQUEST_WRITER_H_
#define PUBLISH_ROUTE_HTTP_H1_REQUEST_WRITER_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "http/message.h"

namespace pr::http {

struct H1RequestHead {
  std::string_view method = {};  // "POST"
  // Origin-form "/path?query", or the absolute URL (without fragment) for a plain http://
  // proxy.
  std::string_view target = {};
  std::string_view host = {};  // the URL's authority: host, ":port" when the URL names one
  const HttpHeaders* headers = nullptr;  // nullptr: none
  std::optional<size_t> body_size = {};  // the body's length; unset: no body
  // "Accept-Encoding: gzip" right after Host: the caller's choice (compression on and the
  // request names no Accept-Encoding of its own); the answer is then decoded.
  bool accept_gzip = false;
  std::string_view proxy_authorization = {};  // "" none
};

// The head's bytes. Fails, before anything is written, with CheckHeaderSafety's texts
// (header_safety.h) for the request's fields, and with "invalid method %q", "invalid request
// target" or "invalid Host %q" for a method that is not an HTTP token, or a target or host
// that is empty or holds a blank or control byte.
Result<std::string> WriteH1RequestHead(const H1RequestHead& request);

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_H1_REQUEST_WRITER_H_
