/*
 * Runs one HTTP/1.1 exchange at a time over a Conn: the request goes out in a single write, then
 * the bytes read are fed to an H1ResponseParser whose steps are passed on to the caller's
 * AnswerSink. One deadline covers both writing and reading. The reusable_ flag links exchanges:
 * RoundTrip clears it first and sets it again only after a fully parsed answer, and Reusable()
 * consults it before the connection is used again.
 */
#include "http/h1_connection.h"

#include "http/h1_request_writer.h"
#include "http/h1_response_parser.h"

namespace pr::http {
namespace {

ExchangeEnd Failed(Error error, bool head_seen) {
  ExchangeEnd end;
  end.kind = ExchangeEnd::kFailed;
  end.head_seen = head_seen;
  end.error = std::move(error);
  return end;
}

}  // namespace

H1Connection::H1Connection(std::unique_ptr<Conn> conn, MonotonicClock& clock)
    : conn_(std::move(conn)), clock_(clock) {}
H1Connection::~H1Connection() = default;

// The deadline is the current time, so this polls the connection without waiting for input.
bool H1Connection::Reusable() {
  // Anything readable on an idle connection is its end (or bytes nobody asked for).
  return reusable_ && !conn_->WaitReadable(clock_.MonotonicNow());
}

ExchangeEnd H1Connection::RoundTrip(const OutgoingRequest& request, const AnswerSink& sink,
                                    const ExchangeTimes& times) {
  // Cleared up front so that every early return below leaves the connection marked as not
  // reusable.
  reusable_ = false;
  H1RequestHead head;
  head.method = request.method;
  head.target = request.target;
  head.host = request.authority;
  head.headers = &request.headers;
  head.body_size = request.body_size;
  head.accept_gzip = request.accept_gzip;
  head.proxy_authorization = request.proxy_authorization;
  Result<std::string> bytes = WriteH1RequestHead(head);
  if (!bytes.ok()) return Failed(bytes.error(), false);
  if (request.body) *bytes += *request.body;
  IoResult sent = conn_->Write(*bytes, times.deadline);
  if (sent.kind == IoResult::kTimeout) return Failed(Error(ExchangeTimeoutText(false)), false);
  if (sent.kind != IoResult::kDone) return Failed(Error(sent.error), false);

  H1ResponseParserOptions options;
  // An answer to HEAD may carry a Content-Length yet has no body, which the parser can't tell from
  // the answer alone.
  options.head_request = request.method == "HEAD";
  H1ResponseParser parser(options);
  bool head_seen = false;
  std::string buffer(64 * 1024, '\0');
  for (;;) {
    IoResult got = ReadSome(*conn_, buffer.data(), buffer.size(), times.deadline);
    if (got.kind == IoResult::kTimeout) {
      return Failed(Error(ExchangeTimeoutText(head_seen)), head_seen);
    }
    if (got.kind == IoResult::kError) return Failed(Error(got.error), head_seen);
    if (got.kind == IoResult::kEof) {
      // The peer's close may be the regular end of a body sent without a length, so the parser
      // decides; reusable_ stays false either way.
      if (Result<void> ended = parser.OnEof(); !ended.ok()) return Failed(ended.error(), head_seen);
      ExchangeEnd end;
      end.head_seen = head_seen;
      return end;
    }
    std::string_view input(buffer.data(), got.size);
    // One read can hold the head, body pieces and the end together, so steps are taken until the
    // parser needs more input.
    for (;;) {
      Result<H1Step> step = parser.Next(input);
      if (!step.ok()) return Failed(step.error(), head_seen);
      if (step->kind == H1Step::Kind::kNeedMore) break;
      if (step->kind == H1Step::Kind::kHead) {
        // Set before the sink runs, so an error from the sink counts as one after the head.
        head_seen = true;
        const H1Head& head = parser.head();
        if (Result<void> taken = sink.head(head.status, head.headers); !taken.ok()) {
          return Failed(taken.error(), true);
        }
        continue;
      }
      ExchangeEnd end;
      end.head_seen = head_seen;
      if (step->kind == H1Step::Kind::kBody) {
        Result<bool> more = sink.body(step->body);
        if (!more.ok()) return Failed(more.error(), true);
        if (*more) continue;
        return end;  // the caller has what it wants; the rest is left unread, so no reuse
      }
      // Bytes left over after the answer belong to no request and would be taken for the start of
      // the next answer.
      reusable_ = parser.reusable() && input.empty();
      return end;
    }
  }
}

}  // namespace pr::http
