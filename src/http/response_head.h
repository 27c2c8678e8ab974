// An answer's head (status line and header fields), collected from the raw header lines the
// HTTP library hands over one by one.
//
// A new status line starts over, so the head of an interim (1xx) answer is forgotten; folded
// continuation lines are joined to the field before them with a blank.
#ifndef PUBLISH_ROUTE_HTTP_RESPONSE_HEAD_H_
#define PUBLISH_ROUTE_HTTP_RESPONSE_HEAD_H_

#include <string>
#include <string_view>
#include <vector>

#include "http/message.h"

namespace pr::http {

class ResponseHead {
 public:
  // Takes one line, line end included. True when it is the empty line that ends the head of a
  // final answer (status 200 or above).
  bool AddLine(std::string_view line);

  bool complete() const { return complete_; }
  int status() const { return status_; }
  const std::string& protocol() const { return protocol_; }  // "HTTP/1.1", "HTTP/2"

  // The fields in order. With `decoded` (the body was decompressed by the transport) an answer
  // that names a Content-Encoding loses it and its Content-Length, which describe the encoded
  // body.
  HttpHeaders Headers(bool decoded = false) const;

 private:
  int status_ = 0;
  std::string protocol_;
  std::vector<HttpHeader> fields_;
  bool complete_ = false;
};

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_RESPONSE_HEAD_H_
