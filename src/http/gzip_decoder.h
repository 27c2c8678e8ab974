// Streaming gzip decoding of an answer body (Content-Encoding: gzip), over zlib.
//
// The encoded body arrives in pieces; each piece is decoded as far as the caller's room for
// output allows, so a small body that unpacks to gigabytes costs no more than that room.
// Several gzip members in a row are decoded one after the other (RFC 1952); zlib-wrapped
// deflate data is accepted too, as it was before. This is the only unit that includes zlib.
#ifndef PUBLISH_ROUTE_HTTP_GZIP_DECODER_H_
#define PUBLISH_ROUTE_HTTP_GZIP_DECODER_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace pr::http {

class GzipDecoder {
 public:
  GzipDecoder();
  ~GzipDecoder();
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;

  // Decodes `input` and appends the decoded bytes to `out`, but stops once `room` bytes have
  // been appended: the rest of `input` is then not decoded and the decoder must not be fed
  // again (the caller has met its limit). Fails with "Error while processing content
  // unencoding: %s" (zlib's reason, e.g. "incorrect header check") on data that is not gzip;
  // after a failure every call fails the same way.
  Result<void> Decode(std::string_view input, std::string& out, size_t room);

  // The body ended. Fails with "unexpected EOF" when a member was begun but not completed (an
  // empty body is fine: it decodes to nothing).
  Result<void> Finish() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_GZIP_DECODER_H_
