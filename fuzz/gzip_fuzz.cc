// Fuzz target: gzip answer bodies through the body sink, with a cap small enough to be met.
// Decoding whole and in pieces must agree, and the decoded body never exceeds the cap.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/pieces.h"
#include "http/body_sink.h"

namespace {

constexpr size_t kCap = 1 << 20;

struct Outcome {
  std::string error;
  std::string body;
  bool operator==(const Outcome&) const = default;
};

Outcome Decode(const std::vector<std::string_view>& pieces) {
  pr::http::BodySink sink({.gzip = true, .max_bytes = kCap});
  Outcome o;
  for (std::string_view piece : pieces) {
    pr::Result<pr::http::BodySink::Progress> added = sink.Add(piece);
    if (sink.body().size() > kCap) pr::fuzz::PropertyFailed("body beyond the cap");
    if (!added.ok()) {
      o.error = added.error().text();
      return o;
    }
  }
  if (pr::Result<void> done = sink.Finish(); !done.ok()) {
    o.error = done.error().text();
    return o;
  }
  o.body = sink.TakeBody();
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pr::fuzz::CheckSameInPieces(pr::fuzz::AsText(data, size), Decode);
  return 0;
}
