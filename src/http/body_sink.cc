/*
 * Collects a response body piece by piece under a single size limit. Add decodes or copies each
 * piece into the body and remembers the first final outcome, failure or enough, which later calls
 * repeat. Finish, called once the input has ended, reports that outcome or checks that the gzip
 * data was complete.
 */
#include "http/body_sink.h"

#include <algorithm>

#include "base/strings.h"

namespace pr::http {

bool IsGzipEncoding(std::string_view content_encoding) {
  std::string_view value = Trim(content_encoding, kBlanks);
  return EqualsIgnoringAsciiCase(value, "gzip") || EqualsIgnoringAsciiCase(value, "x-gzip");
}

BodySink::BodySink(BodySinkOptions options) : options_(options) {}

Result<BodySink::Progress> BodySink::Add(std::string_view bytes) {
  if (failure_) return *failure_;
  if (enough_) return Progress::kEnough;
  // On a tie keep_at_most wins, so a longer body ends as kEnough, not as an error. With 4 kept of
  // at most 10, a fifth byte triggers the cut back to 4.
  bool keep_binds = options_.keep_at_most && *options_.keep_at_most <= options_.max_bytes;
  size_t limit = keep_binds ? *options_.keep_at_most : options_.max_bytes;
  // One byte beyond the limit is taken in, so that a body of exactly `limit` bytes is told
  // apart from a longer one.
  size_t room = limit + 1 - body_.size();
  if (options_.gzip) {
    if (Result<void> decoded = gzip_.Decode(bytes, body_, room); !decoded.ok()) {
      failure_ = decoded.error();
      return *failure_;
    }
  } else {
    body_.append(bytes.substr(0, std::min(bytes.size(), room)));
  }
  if (body_.size() <= limit) return Progress::kMore;
  if (keep_binds) {
    body_.resize(limit);
    enough_ = true;
    return Progress::kEnough;
  }
  body_.resize(limit);
  failure_ = BodyTooLarge(options_.max_bytes);
  return *failure_;
}

Result<void> BodySink::Finish() const {
  if (failure_) return *failure_;
  if (enough_ || !options_.gzip) return Ok();
  return gzip_.Finish();
}

}  // namespace pr::http
