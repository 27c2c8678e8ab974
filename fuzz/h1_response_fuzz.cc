// Fuzz target: the HTTP/1.1 answer parser with a body sink behind it, as the transport uses
// them. The first byte chooses an answer to HEAD or not; the rest is what the server sends,
// then the connection closes. The input is parsed whole and in pieces: both must give the
// same outcome, the head must be well formed, the body at most the sink's cap, and every
// step must make progress.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/pieces.h"
#include "http/body_sink.h"
#include "http/h1_response_parser.h"

namespace {

constexpr size_t kHeaderLimit = 4096;
constexpr size_t kBodyCap = 64 * 1024;

struct Outcome {
  std::string error;
  int status = 0;
  size_t fields = 0;
  std::string body;
  bool ended = false;
  bool reusable = false;
  bool operator==(const Outcome&) const = default;
};

Outcome Parse(const std::vector<std::string_view>& pieces, bool head_request) {
  pr::http::H1ResponseParser parser(
      {.head_request = head_request, .max_header_bytes = kHeaderLimit});
  std::optional<pr::http::BodySink> sink;
  Outcome o;
  auto fail = [&](const pr::Error& e) {
    o.error = e.text();
    return o;
  };
  for (std::string_view input : pieces) {
    for (;;) {
      size_t before = input.size();
      pr::Result<pr::http::H1Step> step = parser.Next(input);
      if (!step.ok()) return fail(step.error());
      if (step->kind == pr::http::H1Step::Kind::kNeedMore) {
        if (!input.empty()) pr::fuzz::PropertyFailed("wants more with input left");
        break;
      }
      if (step->kind == pr::http::H1Step::Kind::kHead) {
        const pr::http::H1Head& head = parser.head();
        if (head.status < 100 || head.status > 999) pr::fuzz::PropertyFailed("status");
        if ((head.status < 200 && head.status != 101)) pr::fuzz::PropertyFailed("interim head");
        if (head.protocol != "HTTP/1.1" && head.protocol != "HTTP/1.0") {
          pr::fuzz::PropertyFailed("protocol");
        }
        o.status = head.status;
        o.fields = head.headers.all().size();
        const std::string* coding = head.headers.Get("Content-Encoding");
        sink.emplace(pr::http::BodySinkOptions{
            .gzip = coding != nullptr && pr::http::IsGzipEncoding(*coding), .max_bytes = kBodyCap});
      }
      if (step->kind == pr::http::H1Step::Kind::kBody) {
        if (step->body.empty()) pr::fuzz::PropertyFailed("empty body step");
        if (before - input.size() < step->body.size()) pr::fuzz::PropertyFailed("body not taken");
        pr::Result<pr::http::BodySink::Progress> added = sink->Add(step->body);
        if (!added.ok()) return fail(added.error());
      }
      if (step->kind == pr::http::H1Step::Kind::kEnd) {
        o.ended = true;
        o.reusable = parser.reusable();
        break;
      }
    }
    if (o.ended) break;
  }
  if (!o.ended) {
    if (pr::Result<void> closed = parser.OnEof(); !closed.ok()) return fail(closed.error());
    o.ended = true;
  }
  if (sink) {
    if (pr::Result<void> done = sink->Finish(); !done.ok()) return fail(done.error());
    if (sink->body().size() > kBodyCap) pr::fuzz::PropertyFailed("body beyond the cap");
    o.body = sink->body();
  }
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool head_request = (data[0] & 1) != 0;
  pr::fuzz::CheckSameInPieces(
      pr::fuzz::AsText(data + 1, size - 1),
      [&](const std::vector<std::string_view>& p) { return Parse(p, head_request); });
  return 0;
}
