// An HTTP/1.1 answer read as its bytes arrive: the head, the body bytes, the end of the
// message, and whether the connection may carry another request afterwards.
//
// Interim answers (1xx other than 101) are skipped. The body is framed, in this order: none
// for an answer to HEAD and for 1xx, 204 and 304; chunked when Transfer-Encoding is exactly
// "chunked" (chunk extensions and trailer fields are read and dropped); the Content-Length
// when given (repeated fields or a list must agree); else everything up to the close of the
// connection. The parser copies no body byte: each body step is a view into the caller's
// input. It does no I/O; the caller reads, feeds, and reports the connection's end.
//
// Usage:
//   H1ResponseParser parser({.head_request = false});
//   for (;;) {                                  // after each read into `input`
//     Result<H1Step> step = parser.Next(input);  // consumes from the front of `input`
//     kNeedMore: read more (at EOF call OnEof); kHead: parser.head() is the final head;
//     kBody: step->body; kEnd: done; bytes left in `input` are not part of this answer.
//   }
#ifndef PUBLISH_ROUTE_HTTP_H1_RESPONSE_PARSER_H_
#define PUBLISH_ROUTE_HTTP_H1_RESPONSE_PARSER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "http/h1_head_parser.h"
#include "http/size_limits.h"

namespace pr::http {

struct H1ResponseParserOptions {
  bool head_request = false;  // the request was HEAD: the answer has no body
  // The bound on the head, interim heads and trailers together.
  size_t max_header_bytes = kDefaultMaxHeaderBytes;
};

struct H1Step {
  enum class Kind {
    kNeedMore,  // every byte of the input was taken; feed more
    kHead,      // the final head is complete: head()
    kBody,      // `body` holds the next body bytes (a view into the input just fed)
    kEnd,       // the message is complete; reusable() is now known
  };
  Kind kind = Kind::kNeedMore;
  std::string_view body;
};

class H1ResponseParser {
 public:
  explicit H1ResponseParser(H1ResponseParserOptions options = {});

  // Takes bytes from the front of `input` (removing what it took) and says what they made:
  // one step per call, kHead once, kEnd once (do not call again after it). Besides the head
  // parser's texts (h1_head_parser.h) it fails with
  //   "unsupported Transfer-Encoding in response"      a coding other than "chunked" alone
  //   "invalid Content-Length in response"             not digits, or beyond 2^63-1
  //   "conflicting Content-Length values in response"
  //   "invalid chunk size in response"                 not hex, or beyond 2^63-1, or a size
  //                                                    line longer than 4096 bytes
  //   "malformed chunked encoding in response"         no line end after a chunk's data
  // After a failure the connection must be closed.
  Result<H1Step> Next(std::string_view& input);

  // The peer closed the connection. Succeeds when that ends the message (a body read to the
  // close, or a message already complete); fails with "EOF" before the status line of the
  // final answer was complete, and with "unexpected EOF" later.
  Result<void> OnEof();

  // The final head; valid from kHead on.
  const H1Head& head() const { return head_; }
  H1Head& head() { return head_; }

  // After kEnd: whether the connection can carry the next request: HTTP/1.1 without
  // "Connection: close", or HTTP/1.0 with "Connection: keep-alive"; never after a body read
  // to the close, a 101, or both Transfer-Encoding and Content-Length. Bytes left in the
  // caller's input after kEnd came unasked: the caller closes then as well.
  bool reusable() const { return reusable_; }

 private:
  enum class State {
    kHead,          // reading the head (interim heads included)
    kEndNext,       // the message is complete; the next step says so
    kLength,        // a Content-Length body
    kChunkSize,     // a chunk size line
    kChunkData,     // a chunk's data
    kChunkDataEnd,  // the line end after a chunk's data
    kTrailers,      // trailer fields after the last chunk
    kToClose,       // a body that ends with the connection
    kDone,
  };
  Result<void> Frame();
  Result<void> TakeChunkSizeLine(std::string_view line);

  H1ResponseParserOptions options_;
  H1HeadParser heads_;
  H1Head head_;  // the final head, kept while heads_ reads the trailers
  State state_ = State::kHead;
  uint64_t remaining_ = 0;  // body bytes of the Content-Length or of the current chunk
  std::string line_;        // a chunk size line being read
  bool saw_cr_ = false;     // kChunkDataEnd: the CR of the line end was read
  bool reusable_ = false;
};

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_H1_RESPONSE_PARSER_H_
