/*
 * Feeds literal HTTP/1.x answers to H1ResponseParser and compares all that the parse showed with
 * what is wanted. Most tests are tables: CheckCases runs each entry through Parse several times
 * with different piece sizes, so a result that depends on where the input was cut fails. Parse
 * drives the parser the way a caller would, stepping it until it asks for more and reporting the
 * close only when the answer has not ended by then. The header limit test calls Parse itself,
 * since it needs other options, and the last test steps the parser by hand to look at pointers.
 */
#include "http/h1_response_parser.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace pr::http {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Everything a parse showed, in a form that compares whole.
struct Outcome {
  // When a case expects an error, CheckCases compares this field alone, because the others may
  // hold what was gathered before the failure.
  std::string error;  // "" none
  std::string protocol;
  int status = 0;
  Fields headers;
  std::string body;
  bool ended = false;
  // Read from the parser at a kEnd step only. An answer ended by the close leaves it false.
  bool reusable = false;
  std::string rest;  // input left after the end

  // Memberwise, so the headers must agree in order, in the case of their names and in repeated
  // fields.
  bool operator==(const Outcome&) const = default;
};

// googletest picks this up to print both outcomes when an EXPECT_EQ on them fails.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << "{error=\"" << o.error << "\" " << o.protocol << " " << o.status << " headers=[";
  for (const auto& [n, v] : o.headers) os << n << ": " << v << "; ";
  return os << "] body=\"" << o.body << "\" ended=" << o.ended << " reusable=" << o.reusable
            << " rest=\"" << o.rest << "\"}";
}

// Feeds `input` in pieces of `piece` bytes, stepping the parser until it wants more; then,
// with `eof`, reports the close of the connection.
Outcome Parse(std::string_view input, size_t piece, bool eof, H1ResponseParserOptions options) {
  H1ResponseParser parser(options);
  Outcome o;
  // Returns a copy of what was gathered so far with the error text added, so a failed outcome may
  // still carry a head or part of a body.
  auto fail = [&](const Error& e) {
    o.error = e.text();
    return o;
  };
  // An empty input never enters this loop, so the parser then sees nothing but OnEof.
  for (size_t at = 0; at < input.size() && !o.ended; at += piece) {
    // Next takes the view by reference and moves it past what it used. A fresh view replaces it on
    // the next round, so the parser must have taken the whole piece before it returns kNeedMore,
    // or the remainder would be lost and the outcomes would differ between piece sizes.
    std::string_view chunk = input.substr(at, piece);
    for (;;) {
      Result<H1Step> step = parser.Next(chunk);
      if (!step.ok()) return fail(step.error());
      if (step->kind == H1Step::Kind::kNeedMore) break;
      // Headers are appended, not replaced: if an interim head were reported as a step of its own,
      // its fields would show up in the outcome.
      if (step->kind == H1Step::Kind::kHead) {
        o.protocol = parser.head().protocol;
        o.status = parser.head().status;
        for (const HttpHeader& h : parser.head().headers.all())
          o.headers.push_back({h.name, h.value});
      }
      if (step->kind == H1Step::Kind::kBody) o.body += step->body;
      if (step->kind == H1Step::Kind::kEnd) {
        o.ended = true;
        o.reusable = parser.reusable();
        // Joins the unread part of this piece with the pieces never fed, so the result does not
        // depend on the piece size. In the first Framing case the head is 75 bytes: pieces of 5
        // make the last one "{}NEX", which leaves "NEX" here, and substr adds "T". The min is
        // needed because substr throws when the position lies past the end, as it does when the
        // input is one piece.
        o.rest = std::string(chunk) + std::string(input.substr(std::min(input.size(), at + piece)));
        break;
      }
    }
  }
  if (eof && !o.ended) {
    // Success means that the close itself was the end of the body. After a kEnd step this is
    // skipped, so a close behind a complete answer changes nothing.
    if (Result<void> closed = parser.OnEof(); !closed.ok()) return fail(closed.error());
    o.ended = true;
  }
  // Input that stops early without `eof` comes back with no error and `ended` false, which cannot
  // equal anything Answer builds.
  return o;
}

struct Case {
  const char* name;
  std::string input;
  Outcome want;
  bool eof = false;  // the connection closes after the input
  // Must be told to the parser, since the bytes of an answer to HEAD look like those of an answer
  // whose body is still to come.
  bool head_request = false;
};

// Every case is parsed whole, byte by byte and in pieces of 5: the outcomes must agree.
void CheckCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Size plus one gives a single piece, single bytes put a cut inside each CRLF and each number,
    // and 5 gives pieces that can hold the end of one line and the start of the next.
    for (size_t piece : {c.input.size() + 1, size_t{1}, size_t{5}}) {
      SCOPED_TRACE(piece);
      Outcome got = Parse(c.input, piece, c.eof, {.head_request = c.head_request});
      // Just the text is compared: a parse that fails inside a body has already gathered a status
      // and headers, which Failure leaves at their defaults.
      if (!c.want.error.empty()) {
        EXPECT_EQ(got.error, c.want.error);
      } else {
        EXPECT_EQ(got, c.want);
      }
    }
  }
}

// A complete answer: no error and `ended` true. The values are matched to Outcome by position, so
// the order of its fields matters here.
Outcome Answer(std::string protocol, int status, Fields headers, std::string body, bool reusable,
               std::string rest = "") {
  return {"",       std::move(protocol), status, std::move(headers), std::move(body), true,
          reusable, std::move(rest)};
}

Outcome Failure(std::string error) {
  Outcome o;
  o.error = std::move(error);
  return o;
}

// The cases fix which rule ends a body. HEAD, 204 and 304 have none whatever their fields say;
// then chunked coding beats a length, a length comes next, and without either the body runs to the
// close. They also fix reuse: HTTP/1.1 keeps the connection unless told to close, HTTP/1.0 needs
// Keep-Alive, and a body that runs to the close rules it out.
TEST(H1ResponseParserTest, Framing) {
  // A lone `true` after an Answer is `eof`, and `false, true` marks a HEAD request. In the trailer
  // case the sizes 4, 6 and E (14) cover "Wiki", "pedia " and "in \r\n\r\nchunks.", where the two
  // line ends inside the last chunk count as data. The trailers are consumed but do not join the
  // headers.
  CheckCases({
      {"content length, then the next answer's bytes",
       "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}NEXT",
       Answer("HTTP/1.1", 201, {{"Content-Type", "application/json"}, {"Content-Length", "2"}},
              "{}", true, "NEXT")},
      {"zero length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
       Answer("HTTP/1.1", 200, {{"Content-Length", "0"}}, "", true)},
      {"chunked with extensions and trailers",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
       "4;name=value\r\nWiki\r\n6 ; x\r\npedia \r\nE\r\nin \r\n\r\nchunks.\r\n"
       "0\r\nExpires: never\r\nX-Trailer: 1\r\n\r\n",
       Answer("HTTP/1.1", 200, {{"Transfer-Encoding", "chunked"}}, "Wikipedia in \r\n\r\nchunks.",
              true)},
      {"chunked with bare line feeds and upper-case hex",
       "HTTP/1.1 200 OK\nTransfer-Encoding: Chunked\n\nA\n0123456789\n0\n\n",
       Answer("HTTP/1.1", 200, {{"Transfer-Encoding", "Chunked"}}, "0123456789", true)},
      {"chunked wins over a length, and the connection is given up",
       "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nTransfer-Encoding: "
       "chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n",
       Answer("HTTP/1.1", 200, {{"Content-Length", "100"}, {"Transfer-Encoding", "chunked"}}, "x",
              false)},
      {"body to the close", "HTTP/1.1 200 OK\r\n\r\nall of this",
       Answer("HTTP/1.1", 200, {}, "all of this", false), true},
      {"HTTP/1.0 to the close", "HTTP/1.0 200 OK\r\n\r\nold",
       Answer("HTTP/1.0", 200, {}, "old", false), true},
      {"HTTP/1.0 kept alive",
       "HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 1\r\n\r\nx",
       Answer("HTTP/1.0", 200, {{"Connection", "Keep-Alive"}, {"Content-Length", "1"}}, "x", true)},
      {"HTTP/1.0 with a length is not kept", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx",
       Answer("HTTP/1.0", 200, {{"Content-Length", "1"}}, "x", false)},
      {"connection close",
       "HTTP/1.1 200 OK\r\nConnection: upgrade, Close\r\nContent-Length: 1\r\n\r\nx",
       Answer("HTTP/1.1", 200, {{"Connection", "upgrade, Close"}, {"Content-Length", "1"}}, "x",
              false)},
      {"204 has no body", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\nNEXT",
       Answer("HTTP/1.1", 204, {{"Content-Length", "5"}}, "", true, "NEXT")},
      {"304 has no body", "HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n",
       Answer("HTTP/1.1", 304, {{"Transfer-Encoding", "chunked"}}, "", true)},
      {"an answer to HEAD has no body", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n",
       Answer("HTTP/1.1", 200, {{"Content-Length", "5"}}, "", true), false, true},
      {"repeated equal lengths",
       "HTTP/1.1 200 OK\r\nContent-Length: 1, 1\r\nContent-Length: 1\r\n\r\nx",
       Answer("HTTP/1.1", 200, {{"Content-Length", "1, 1"}, {"Content-Length", "1"}}, "x", true)},
  });
}

// Interim heads leave no trace, not even their Link field, while 101 is reported as the answer and
// what follows it stays in `rest` as bytes that are no longer HTTP. In the folded value each line
// break and the blanks after it become one space, giving "one two three".
TEST(H1ResponseParserTest, HeadsInterimAnswersAndFolding) {
  CheckCases({
      {"interim answers are skipped",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
       "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
       Answer("HTTP/1.1", 200, {{"Content-Length", "0"}}, "", true)},
      {"101 is final, without body, and ends HTTP on the connection",
       "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\nbinary",
       Answer("HTTP/1.1", 101, {{"Upgrade", "h2c"}}, "", false, "binary")},
      {"no reason, empty values, blanks around values, a folded line",
       "HTTP/1.1 418\r\nX-Empty:\r\nX-Pad: \t padded \t\r\nX-Fold: one\r\n  two\r\n\tthree\r\n"
       "Content-Length: 0\r\n\r\n",
       Answer("HTTP/1.1", 418,
              {{"X-Empty", ""},
               {"X-Pad", "padded"},
               {"X-Fold", "one two three"},
               {"Content-Length", "0"}},
              "", true)},
      {"a reason with any bytes, values with bytes above 127",
       "HTTP/1.1 200 \xc3\x84 ok\r\nWarning: 299 - \"caf\xc3\xa9 \xff\"\r\nContent-Length: "
       "0\r\n\r\n",
       Answer("HTTP/1.1", 200, {{"Warning", "299 - \"caf\xc3\xa9 \xff\""}, {"Content-Length", "0"}},
              "", true)},
  });
}

TEST(H1ResponseParserTest, Refusals) {
  // A good status line to put in front, so that the refusal comes from what follows it.
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  // None of these sets `eof`: the bytes alone must bring the error, without waiting for the close.
  // The NUL case passes its length of 10 because a string built from a plain literal would stop at
  // the NUL. 9223372036854775808 and hex 8000000000000000 are the same number, 2^63, the first one
  // that is refused.
  CheckCases({
      {"not HTTP", "HTTP/1.1 abc\r\n\r\n", Failure("Unsupported HTTP version in response")},
      {"another version", "HTTP/1.2 200 OK\r\n\r\n",
       Failure("Unsupported HTTP version in response")},
      {"HTTP/2 text", "HTTP/2 200\r\n\r\n", Failure("Unsupported HTTP version in response")},
      {"four digits", "HTTP/1.1 2000 OK\r\n\r\n", Failure("Unsupported HTTP version in response")},
      {"a code below 100", "HTTP/1.1 099 OK\r\n\r\n",
       Failure("Unsupported HTTP version in response")},
      {"a blank line first", "\r\nHTTP/1.1 200 OK\r\n\r\n",
       Failure("Unsupported HTTP version in response")},
      {"no colon", ok + "Garbage\r\n\r\n", Failure("malformed header line in response")},
      {"blank before the colon", ok + "Content-Length : 0\r\n\r\n",
       Failure("malformed header line in response")},
      {"empty name", ok + ": x\r\n\r\n", Failure("malformed header line in response")},
      {"CR inside a value", ok + "X: a\rb\r\n\r\n", Failure("malformed header line in response")},
      {"NUL inside a value", ok + std::string("X: a\0b\r\n\r\n", 10),
       Failure("malformed header line in response")},
      {"a folded line first", ok + " folded\r\n\r\n", Failure("malformed header line in response")},
      {"other transfer coding", ok + "Transfer-Encoding: gzip, chunked\r\n\r\n",
       Failure("unsupported Transfer-Encoding in response")},
      {"chunked twice", ok + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n",
       Failure("unsupported Transfer-Encoding in response")},
      {"length not digits", ok + "Content-Length: 12x\r\n\r\n",
       Failure("invalid Content-Length in response")},
      {"length with a sign", ok + "Content-Length: +1\r\n\r\n",
       Failure("invalid Content-Length in response")},
      {"empty length", ok + "Content-Length:\r\n\r\n",
       Failure("invalid Content-Length in response")},
      {"length beyond 2^63-1", ok + "Content-Length: 9223372036854775808\r\n\r\n",
       Failure("invalid Content-Length in response")},
      {"conflicting lengths", ok + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}",
       Failure("conflicting Content-Length values in response")},
      {"chunk size not hex", ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n",
       Failure("invalid chunk size in response")},
      {"empty chunk size", ok + "Transfer-Encoding: chunked\r\n\r\n;ext\r\n",
       Failure("invalid chunk size in response")},
      {"chunk size beyond 2^63-1", ok + "Transfer-Encoding: chunked\r\n\r\n8000000000000000\r\n",
       Failure("invalid chunk size in response")},
      {"chunk size line too long",
       ok + "Transfer-Encoding: chunked\r\n\r\n1;" + std::string(5000, 'e') + "\r\n",
       Failure("invalid chunk size in response")},
      {"no line end after chunk data", ok + "Transfer-Encoding: chunked\r\n\r\n1\r\nxy\r\n",
       Failure("malformed chunked encoding in response")},
      {"CR without LF after chunk data", ok + "Transfer-Encoding: chunked\r\n\r\n1\r\nx\rz",
       Failure("malformed chunked encoding in response")},
  });
}

// The text tells how far the answer got: "EOF" while the final status line is not complete, even
// behind a 100 answer, and "unexpected EOF" from then on.
TEST(H1ResponseParserTest, ConnectionClosed) {
  const std::string chunked_head = "HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n";
  // In the chunk case, hex 10 is 16 and covers exactly {"kind":"Ingress, so the close falls inside
  // the second chunk, with 3 of its 5 bytes received. The last case ends before the close and so
  // stays reusable.
  CheckCases({
      {"nothing at all", "", Failure("EOF"), true},
      {"inside the status line", "HTTP/1.1 201 Cre", Failure("EOF"), true},
      {"after an interim answer", "HTTP/1.1 100 Continue\r\n\r\n", Failure("EOF"), true},
      {"inside the fields", "HTTP/1.1 201 Created\r\nContent-Type: app", Failure("unexpected EOF"),
       true},
      {"inside a length body", "HTTP/1.1 201 Created\r\nContent-Length: 10\r\n\r\nabc",
       Failure("unexpected EOF"), true},
      {"inside a chunk", chunked_head + "10\r\n{\"kind\":\"Ingress\r\n5\r\nRou",
       Failure("unexpected EOF"), true},
      {"before the last chunk", chunked_head + "1\r\nx\r\n", Failure("unexpected EOF"), true},
      {"inside the trailers", chunked_head + "0\r\nX-T: 1\r\n", Failure("unexpected EOF"), true},
      {"after a complete answer", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx",
       Answer("HTTP/1.1", 200, {{"Content-Length", "1"}}, "x", true), true},
  });
}

TEST(H1ResponseParserTest, HeaderLimitCoversHeadsAndTrailers) {
  const std::string status = "HTTP/1.1 200 OK\r\n";                 // 17 bytes
  const std::string field = "X: " + std::string(13, 'a') + "\r\n";  // 18 bytes
  const std::string head = status + field + "\r\n";                 // 37 bytes
  // Sums behind the limits: the 100 head is 25 bytes, so with the 37 of the final head it makes
  // 62, over 50, though each fits alone. The chunked head is 47 bytes, and the trailer field with
  // its blank line adds 20, which passes 60.
  struct {
    const char* name;
    std::string input;
    size_t limit;
    std::string error;  // "" none
  } cases[] = {
      {"exactly at the limit", head, 37, ""},
      {"one byte over", head, 36, "server response headers exceeded 36 bytes"},
      {"a line without end", status + std::string(100, 'a'), 50,
       "server response headers exceeded 50 bytes"},
      {"interim heads count", "HTTP/1.1 100 Continue\r\n\r\n" + head, 50,
       "server response headers exceeded 50 bytes"},
      {"trailers count", status + "Transfer-Encoding: chunked\r\n\r\n0\r\n" + field + "\r\n", 60,
       "server response headers exceeded 60 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t piece : {c.input.size(), size_t{1}}) {
      // `eof` is true because `head` names no length, so the answer that just fits can end only by
      // the close.
      Outcome got = Parse(c.input, piece, true, {.max_header_bytes = c.limit});
      EXPECT_EQ(got.error, c.error);
      EXPECT_EQ(got.ended, c.error.empty());
    }
  }
  // The default: a field of 1 MiB is refused.
  Outcome big =
      Parse(status + "X-Big: " + std::string(1 << 20, 'a') + "\r\nContent-Length: 0\r\n\r\n",
            64 * 1024, false, {});
  // The value alone fills the 1048576 bytes, so the status line and the field name push it over.
  // `eof` was false, so the refusal came while reading.
  EXPECT_EQ(big.error, "server response headers exceeded 1048576 bytes");
}

TEST(H1ResponseParserTest, BodyStepsViewTheInput) {
  H1ResponseParser parser;
  std::string_view input = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody";
  // Moves `input` past the head, so that `input.data()` below points at the first byte of the
  // body.
  ASSERT_EQ(parser.Next(input)->kind, H1Step::Kind::kHead);
  const char* at = input.data();
  Result<H1Step> body = parser.Next(input);
  ASSERT_EQ(body->kind, H1Step::Kind::kBody);
  // The same address proves that the step is a view and not a copy. A caller must therefore use
  // the bytes before it reuses its buffer.
  EXPECT_EQ(body->body.data(), at);
  EXPECT_EQ(body->body, "body");
  // With the 4 bytes taken and `input` empty, the end is reported without asking for more; a
  // caller that waited for input here could hang on a kept connection.
  EXPECT_EQ(parser.Next(input)->kind, H1Step::Kind::kEnd);
}

}  // namespace
}  // namespace pr::http
