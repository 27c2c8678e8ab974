/*
 * Turns the bytes of an HTTP/1.1 answer into steps: head, body pieces, end. Next runs a state
 * machine over the caller's input; once the final head is in, Frame picks the state that reads the
 * body and makes a first decision on reuse. Chunked bodies cycle through size line, data and line
 * end until a zero size leads to the trailers, which go through the same head parser as the head.
 * `remaining_` and the partly read lines persist between calls, so input may be split anywhere.
 * OnEof judges from the current state whether a close is a proper end.
 */
#include "http/h1_response_parser.h"

#include <algorithm>
#include <vector>

#include "base/strings.h"

namespace pr::http {
namespace {

// A chunk size line (size, extensions, line end) longer than this is refused.
constexpr size_t kMaxChunkSizeLine = 4096;
constexpr uint64_t kMaxSize = (uint64_t{1} << 63) - 1;

Error BadChunkSize() { return Error("invalid chunk size in response"); }

// The non-empty elements of the comma-separated lists in `values`, without blanks around.
std::vector<std::string_view> ListElements(const std::vector<std::string>& values) {
  // The results are views into `values`, so the caller has to keep those strings alive while it
  // uses the list. "a, ,b" gives "a" and "b".
  std::vector<std::string_view> out;
  for (const std::string& value : values) {
    std::string_view rest = value;
    for (;;) {
      size_t comma = rest.find(',');
      std::string_view element = Trim(rest.substr(0, comma), kBlanks);
      if (!element.empty()) out.push_back(element);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return out;
}

// Digits only, at most 2^63-1.
bool ParseDecimal(std::string_view text, uint64_t& out) {
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    unsigned digit = static_cast<unsigned>(c - '0');
    // Tested before the multiplication, so `v` cannot overflow. With v = 922337203685477580, a
    // digit 7 reaches 2^63-1 exactly and passes, while an 8 is refused.
    if (v > (kMaxSize - digit) / 10) return false;
    v = v * 10 + digit;
  }
  out = v;
  return true;
}

}  // namespace

H1ResponseParser::H1ResponseParser(H1ResponseParserOptions options)
    : options_(options), heads_(options.max_header_bytes) {
  heads_.Start(/*with_status_line=*/true);
}

// Decides how the body ends. The order of the checks matters: status and request method come
// before any framing field, and Transfer-Encoding before Content-Length.
Result<void> H1ResponseParser::Frame() {
  const HttpHeaders& headers = head_.headers;
  bool close = false;
  bool keep_alive = false;
  std::vector<std::string> connection = headers.Values("Connection");
  for (std::string_view token : ListElements(connection)) {
    close = close || EqualsIgnoringAsciiCase(token, "close");
    keep_alive = keep_alive || EqualsIgnoringAsciiCase(token, "keep-alive");
  }
  // "close" wins over "keep-alive" when both are present. The branches below can only withdraw
  // reuse, not grant it.
  reusable_ = !close && (head_.protocol == "HTTP/1.1" || keep_alive);

  if (head_.status == 101) {
    // The connection now speaks another protocol.
    reusable_ = false;
    state_ = State::kEndNext;
    return Ok();
  }
  // Such answers may still carry a Content-Length. Going on to the framing fields would wait for
  // body bytes that don't come.
  if (options_.head_request || head_.status == 204 || head_.status == 304) {
    state_ = State::kEndNext;
    return Ok();
  }
  std::vector<std::string> codings = headers.Values("Transfer-Encoding");
  if (!codings.empty()) {
    std::vector<std::string_view> list = ListElements(codings);
    // "gzip, chunked" has two elements and is refused. So is a field with an empty value, which
    // yields none, rather than falling back to Content-Length.
    if (list.size() != 1 || !EqualsIgnoringAsciiCase(list[0], "chunked")) {
      return Error("unsupported Transfer-Encoding in response");
    }
    // Both framings at once: chunked wins, but the peer's idea of the message is doubtful.
    if (headers.Has("Content-Length")) reusable_ = false;
    state_ = State::kChunkSize;
    return Ok();
  }
  std::vector<std::string> lengths = headers.Values("Content-Length");
  if (!lengths.empty()) {
    std::vector<std::string_view> list = ListElements(lengths);
    if (list.empty()) return Error("invalid Content-Length in response");
    for (size_t i = 0; i < list.size(); ++i) {
      uint64_t length = 0;
      if (!ParseDecimal(list[i], length)) return Error("invalid Content-Length in response");
      // `remaining_` holds the previous element's length from the second element on: "5, 5" is
      // taken as 5, "5, 6" is a conflict.
      if (i > 0 && length != remaining_) {
        return Error("conflicting Content-Length values in response");
      }
      remaining_ = length;
    }
    // A zero length skips kLength, which would ask for more input before it could finish.
    state_ = remaining_ == 0 ? State::kEndNext : State::kLength;
    return Ok();
  }
  reusable_ = false;
  state_ = State::kToClose;
  return Ok();
}

Result<void> H1ResponseParser::TakeChunkSizeLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Without a ';' the find gives npos and the whole line is kept. "1a;x=y" leaves "1a", a chunk of
  // 26 bytes.
  std::string_view size = line.substr(0, line.find(';'));
  while (!size.empty() && (size.back() == ' ' || size.back() == '\t')) size.remove_suffix(1);
  if (size.empty()) return BadChunkSize();
  uint64_t v = 0;
  for (char c : size) {
    int digit = HexDigitValue(c);
    // Checked before the shift: a `v` of at most kMaxSize >> 4 stays within 2^63-1 after four more
    // bits.
    if (digit < 0 || v > (kMaxSize >> 4)) return BadChunkSize();
    v = (v << 4) | static_cast<uint64_t>(digit);
  }
  remaining_ = v;
  if (v == 0) {
    // Restarting keeps the byte count, so trailers draw on what the head and interim heads left of
    // the bound.
    heads_.Start(/*with_status_line=*/false);
    state_ = State::kTrailers;
  } else {
    state_ = State::kChunkData;
  }
  return Ok();
}

Result<H1Step> H1ResponseParser::Next(std::string_view& input) {
  const H1Step need_more{H1Step::Kind::kNeedMore, {}};
  for (;;) {
    switch (state_) {
      case State::kHead: {
        Result<bool> complete = heads_.Feed(input);
        if (!complete.ok()) return complete.error();
        if (!*complete) return need_more;
        int status = heads_.head().status;
        // The head parser is restarted for an interim answer, and the loop goes on with whatever
        // input is left, which may already hold the final head.
        if (status >= 100 && status < 200 && status != 101) {
          heads_.Start(/*with_status_line=*/true);  // an interim answer: the real one follows
          continue;
        }
        // Moved out because the head parser is restarted for trailers, which would wipe the head
        // the caller reads through head().
        head_ = std::move(heads_.head());
        if (Result<void> framed = Frame(); !framed.ok()) return framed.error();
        return H1Step{H1Step::Kind::kHead, {}};
      }
      // Needs no input, so the end is reported even when the last body byte was also the last byte
      // read.
      case State::kEndNext:
      case State::kDone:
        state_ = State::kDone;
        return H1Step{H1Step::Kind::kEnd, {}};
      case State::kLength:
      case State::kChunkData: {
        if (input.empty()) return need_more;
        // Takes no more than the body is owed: with 10 remaining and 12 bytes of input, 10 become
        // the step and 2 stay for what follows.
        size_t n = static_cast<size_t>(std::min<uint64_t>(remaining_, input.size()));
        H1Step step{H1Step::Kind::kBody, input.substr(0, n)};
        input.remove_prefix(n);
        remaining_ -= n;
        if (remaining_ == 0) {
          state_ = state_ == State::kLength ? State::kEndNext : State::kChunkDataEnd;
        }
        return step;
      }
      case State::kChunkSize: {
        size_t end = input.find('\n');
        size_t piece = end == std::string_view::npos ? input.size() : end;
        // Checked before appending, so a size line without an end cannot grow `line_` past the
        // limit.
        if (line_.size() + piece >= kMaxChunkSizeLine) return BadChunkSize();
        line_.append(input.substr(0, piece));
        if (end == std::string_view::npos) {
          input = {};
          return need_more;
        }
        input.remove_prefix(end + 1);
        Result<void> taken = TakeChunkSizeLine(line_);
        // Cleared only after the call, which reads a view of it, and before the error check, so
        // the next size line starts empty.
        line_.clear();
        if (!taken.ok()) return taken.error();
        continue;
      }
      case State::kChunkDataEnd: {
        if (input.empty()) return need_more;
        char c = input.front();
        // The CR and LF may arrive in different reads, so `saw_cr_` remembers the first. A bare LF
        // is accepted; a second CR is an error.
        if (c == '\r' && !saw_cr_) {
          saw_cr_ = true;
        } else if (c == '\n') {
          saw_cr_ = false;
          state_ = State::kChunkSize;
        } else {
          return Error("malformed chunked encoding in response");
        }
        input.remove_prefix(1);
        continue;
      }
      case State::kTrailers: {
        Result<bool> complete = heads_.Feed(input);
        if (!complete.ok()) return complete.error();
        if (!*complete) return need_more;
        state_ = State::kEndNext;
        continue;
      }
      case State::kToClose: {
        // There is no length to count down here, so whatever arrives is body, and the end comes
        // through OnEof.
        if (input.empty()) return need_more;
        H1Step step{H1Step::Kind::kBody, input};
        input = {};
        return step;
      }
    }
  }
}

Result<void> H1ResponseParser::OnEof() {
  switch (state_) {
    case State::kHead:
      // An interim answer restarts the head parser, so a close right after a 100 gives "EOF", as
      // if nothing had been received.
      return Error(heads_.status_line_done() ? "unexpected EOF" : "EOF");
    case State::kToClose:
      state_ = State::kDone;
      return Ok();
    case State::kEndNext:
    case State::kDone:
      return Ok();
    // The states left are inside a counted or chunked body, trailers included, so a close here
    // means the message was cut short.
    default:
      return Error("unexpected EOF");
  }
}

}  // namespace pr::http
