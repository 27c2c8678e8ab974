#include "http/body_sink.h"

#include <gtest/gtest.h>

#include "http/gzip_test_util.h"

namespace pr::http {
namespace {

using testing::GzipStored;
using testing::GzipZerosWithoutEnd;

struct Fed {
  std::string body;
  std::string error;  // "" none
  bool enough = false;
  size_t taken = 0;  // input bytes handed over before the sink said stop
};

// Feeds `input` in pieces of `piece` bytes until the sink fails or has enough, then finishes
// (unless it had enough).
Fed Feed(BodySinkOptions options, std::string_view input, size_t piece) {
  BodySink sink(options);
  Fed f;
  for (size_t at = 0; at < input.size(); at += piece) {
    Result<BodySink::Progress> p = sink.Add(input.substr(at, piece));
    f.taken = std::min(at + piece, input.size());
    if (!p.ok()) {
      f.error = p.error().text();
      return f;
    }
    if (*p == BodySink::Progress::kEnough) {
      f.enough = true;
      f.body = sink.body();
      return f;
    }
  }
  if (Result<void> done = sink.Finish(); !done.ok()) f.error = done.error().text();
  f.body = sink.TakeBody();
  return f;
}

TEST(BodySinkTest, CapKeepAndGzipWholeAndInPieces) {
  const std::string ten = "0123456789";
  struct Case {
    const char* name;
    BodySinkOptions options;
    std::string input;
    std::string body;  // checked when there is no error
    std::string error;
    bool enough;
  } cases[] = {
      {"plain within the cap", {.max_bytes = 10}, ten, ten, "", false},
      {"plain past the cap",
       {.max_bytes = 9},
       ten,
       "",
       "server response body exceeded 9 bytes",
       false},
      {"gzip within the cap", {.gzip = true, .max_bytes = 10}, GzipStored(ten), ten, "", false},
      {"gzip past the cap counts decoded bytes",
       {.gzip = true, .max_bytes = 9},
       GzipStored(ten),
       "",
       "server response body exceeded 9 bytes",
       false},
      {"gzip cut short",
       {.gzip = true},
       GzipStored(ten).substr(0, 20),
       "",
       "unexpected EOF",
       false},
      {"not gzip",
       {.gzip = true},
       ten,
       "",
       "Error while processing content unencoding: incorrect header check",
       false},
      {"keep the first bytes", {.max_bytes = 100, .keep_at_most = 4}, ten, "0123", "", true},
      {"keep exactly the whole body", {.max_bytes = 100, .keep_at_most = 10}, ten, ten, "", false},
      {"keep the first decoded bytes",
       {.gzip = true, .keep_at_most = 4},
       GzipStored(ten),
       "0123",
       "",
       true},
      {"a keep above the cap leaves the cap in force",
       {.max_bytes = 5, .keep_at_most = 8},
       ten,
       "",
       "server response body exceeded 5 bytes",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t piece : {c.input.size(), size_t{1}, size_t{3}}) {
      SCOPED_TRACE(piece);
      Fed f = Feed(c.options, c.input, piece);
      EXPECT_EQ(f.error, c.error);
      EXPECT_EQ(f.enough, c.enough);
      if (c.error.empty()) {
        EXPECT_EQ(f.body, c.body);
      }
    }
  }
}

// 2 MiB on the wire that would unpack to over 300 MiB: the default cap stops it once 128 MiB
// are decoded, having taken well under 1 MiB of the input.
TEST(BodySinkTest, GzipBombStopsAtTheDefaultCap) {
  const std::string bomb = GzipZerosWithoutEnd(2 << 20);
  Fed f = Feed({.gzip = true}, bomb, 16 * 1024);
  EXPECT_EQ(f.error, "server response body exceeded 134217728 bytes");
  EXPECT_LT(f.taken, size_t{1} << 20);
}

TEST(BodySinkTest, AfterTheEndNothingMoreIsTaken) {
  BodySink full({.max_bytes = 2});
  EXPECT_FALSE(full.Add("abc").ok());
  Result<BodySink::Progress> again = full.Add("d");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().text(), "server response body exceeded 2 bytes");

  BodySink kept({.keep_at_most = 1});
  ASSERT_EQ(*kept.Add("ab"), BodySink::Progress::kEnough);
  ASSERT_EQ(*kept.Add("cd"), BodySink::Progress::kEnough);
  EXPECT_EQ(kept.body(), "a");
  EXPECT_TRUE(kept.Finish().ok());
}

TEST(BodySinkTest, IsGzipEncoding) {
  for (const char* yes : {"gzip", "GZip", " gzip ", "x-gzip"})
    EXPECT_TRUE(IsGzipEncoding(yes)) << yes;
  for (const char* no : {"", "identity", "deflate", "gzip, br", "gzipx"}) {
    EXPECT_FALSE(IsGzipEncoding(no)) << no;
  }
}

}  // namespace
}  // namespace pr::http
