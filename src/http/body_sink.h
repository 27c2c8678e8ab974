// The answer body as it is read, fed by either protocol (HTTP/1.1 body bytes, HTTP/2 DATA).
//
// A BodySink decodes gzip when the answer is gzip-encoded, caps the decoded size (so neither a
// body without end nor a gzip bomb can grow the process without bound), and optionally keeps
// only the first bytes of a body that is not wanted whole (an answer that will be retried).
#ifndef PUBLISH_ROUTE_HTTP_BODY_SINK_H_
#define PUBLISH_ROUTE_HTTP_BODY_SINK_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "http/gzip_decoder.h"
#include "http/size_limits.h"

namespace pr::http {

struct BodySinkOptions {
  // The bytes fed are gzip data: the answer names it in Content-Encoding (IsGzipEncoding) and
  // the request asked for gzip.
  bool gzip = false;
  // A decoded body larger than this fails with BodyTooLarge ("server response body exceeded
  // %d bytes").
  size_t max_bytes = kDefaultMaxBodyBytes;
  // When set: the first this many decoded bytes are all that is wanted; reaching them is not
  // an error but the end of reading (the request's body_limit).
  std::optional<size_t> keep_at_most = std::nullopt;
};

// Whether a Content-Encoding value names gzip ("gzip" or "x-gzip", any letter case, blanks
// around allowed).
bool IsGzipEncoding(std::string_view content_encoding);

class BodySink {
 public:
  explicit BodySink(BodySinkOptions options = {});

  enum class Progress {
    kMore,    // keep reading
    kEnough,  // keep_at_most reached: stop reading; body() holds exactly that many bytes
  };

  // Takes the next body bytes as they came off the wire (still encoded when gzip). Fails on
  // data that is not gzip (the decoder's text) or past max_bytes. Once it has failed or said
  // kEnough, further calls give that same outcome and take nothing.
  Result<Progress> Add(std::string_view bytes);

  // The body ended on the wire. Fails with "unexpected EOF" when a gzip body stopped inside
  // its data; after kEnough it succeeds.
  Result<void> Finish() const;

  // The decoded body so far.
  const std::string& body() const { return body_; }
  std::string TakeBody() { return std::move(body_); }

 private:
  BodySinkOptions options_;
  GzipDecoder gzip_;
  std::string body_;
  bool enough_ = false;
  std::optional<Error> failure_;
};

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_BODY_SINK_H_
