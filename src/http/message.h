// The HTTP message types: header fields, request, response, the round-tripper that turns one
// into the other, and the client (a round-tripper chain with its time limit).
//
// Network, TLS and HTTP failures before an answer's status line and headers have arrived are
// the Result's error; a failure while the body is read leaves the answer in place with
// body_error set.
#ifndef PUBLISH_ROUTE_HTTP_MESSAGE_H_
#define PUBLISH_ROUTE_HTTP_MESSAGE_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace pr::http {

struct HttpHeader {
  std::string name;
  std::string value;
};

// Header fields in order; names compare without regard to letter case.
class HttpHeaders {
 public:
  // The first value of `name`, or nullptr.
  const std::string* Get(std::string_view name) const;
  std::vector<std::string> Values(std::string_view name) const;
  bool Has(std::string_view name) const { return Get(name) != nullptr; }
  void Add(std::string name, std::string value);
  // Replaces every field of that name by one.
  void Set(std::string name, std::string value);
  const std::vector<HttpHeader>& all() const { return fields_; }

 private:
  std::vector<HttpHeader> fields_;
};

struct HttpRequest {
  std::string method;
  std::string url;  // absolute URL
  HttpHeaders headers;
  std::shared_ptr<const std::string> body;  // shared so every attempt sends the same bytes
  // Called once the status line and headers have arrived: at most how many body bytes to read
  // (the rest is dropped, the connection may then close). Unset: the whole body.
  std::function<size_t(int status, const HttpHeaders& headers)> body_limit;
};

struct HttpResponse {
  int status_code = 0;
  std::string protocol;  // "HTTP/1.1" or "HTTP/2"
  HttpHeaders headers;
  std::string body;                 // decompressed
  std::optional<Error> body_error;  // the body could not be read completely
  bool body_stream_error = false;   // ... because the HTTP/2 stream failed
};

// One step of the chain. Decorators copy the request, add their headers, and pass it inward.
class RoundTripper {
 public:
  virtual ~RoundTripper() = default;
  virtual Result<HttpResponse> RoundTrip(const HttpRequest& request) = 0;
};

struct HttpClient {
  std::shared_ptr<RoundTripper> round_tripper;  // outermost decorator
  std::chrono::nanoseconds timeout{0};          // overall limit of one call; 0: none
};

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_MESSAGE_H_
