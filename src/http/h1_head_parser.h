// The head of an HTTP/1.1 answer (status line and header fields up to the blank line), read
// as its bytes arrive, with a bound on its size.
//
// Lines end in CRLF or a bare LF. Field values lose the blanks and tabs around them; a folded
// continuation line is joined to its field with one blank. Refused, with the texts below: a
// status line other than "HTTP/1.0" or "HTTP/1.1", a blank, three digits (100 to 999) and an
// optional reason; a field line without a colon, with a name that is not an HTTP token (a
// blank before the colon included), or with CR or NUL in its value; a folded line with no
// field before it.
#ifndef PUBLISH_ROUTE_HTTP_H1_HEAD_PARSER_H_
#define PUBLISH_ROUTE_HTTP_H1_HEAD_PARSER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "http/message.h"
#include "http/size_limits.h"

namespace pr::http {

struct H1Head {
  std::string protocol;  // "HTTP/1.1" or "HTTP/1.0"; empty for trailers
  int status = 0;
  HttpHeaders headers;  // in order, names as sent
};

class H1HeadParser {
 public:
  // Every byte taken, over all heads this parser reads, counts against `max_bytes`.
  explicit H1HeadParser(size_t max_bytes = kDefaultMaxHeaderBytes) : max_bytes_(max_bytes) {}

  // Begins the next head: one with a status line, or header fields alone (chunked trailers).
  // The bytes already taken keep counting.
  void Start(bool with_status_line);

  // Takes bytes from the front of `input` (removing them) up to the blank line that ends the
  // head; bytes after it stay in `input`. True once the head is complete. Fails with:
  //   "Unsupported HTTP version in response"   a status line of another form
  //   "malformed header line in response"      a field line as refused above
  //   "server response headers exceeded %d bytes"
  Result<bool> Feed(std::string_view& input);

  // Whether the status line of the head being read is complete.
  bool status_line_done() const { return status_line_done_; }

  const H1Head& head() const { return head_; }
  H1Head& head() { return head_; }

 private:
  Result<void> TakeLine(std::string_view line);

  size_t max_bytes_;
  size_t used_ = 0;  // bytes of complete lines, over all heads
  bool with_status_line_ = true;
  bool status_line_done_ = false;
  bool complete_ = false;
  std::string line_;                // the line being read, without its end
  std::vector<HttpHeader> fields_;  // of the head being read; folded lines still change them
  H1Head head_;
};

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_H1_HEAD_PARSER_H_
