#include "cluster/credentials/token_source.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/fake_clock_test_util.h"
#include "base/log_capture_test_util.h"

namespace pr::cluster {
namespace {

using std::chrono::seconds;

// A clock moved by hand and a "file" whose next read result the test sets.
struct Fakes {
  FakeClock clock;
  Result<std::string> content = std::string("tok-1\n");
  int reads = 0;
  std::vector<std::string> log;

  FileReader Reader() {
    return [this](const std::string&) {
      ++reads;
      return content;
    };
  }
};

TEST(CachedFileTokenSourceTest, CachesFiftySecondsThenRereads) {
  Fakes f;
  CachedFileTokenSource source("/t", "", f.clock, f.Reader());
  ASSERT_TRUE(source.Prime().ok());
  EXPECT_EQ(f.reads, 1);

  f.content = std::string("  tok-2\r\n");
  f.clock.Advance(seconds(49));
  EXPECT_EQ(*source.Token(), "tok-1");  // trimmed, still cached
  EXPECT_EQ(f.reads, 1);

  f.clock.Advance(seconds(1));  // 50 s: only 10 s of validity remain
  EXPECT_EQ(*source.Token(), "tok-2");
  EXPECT_EQ(f.reads, 2);

  f.clock.Advance(seconds(49));
  EXPECT_EQ(*source.Token(), "tok-2");
  EXPECT_EQ(f.reads, 2);
}

TEST(CachedFileTokenSourceTest, FailedRotationKeepsLastTokenAndLogs) {
  Fakes f;
  CachedFileTokenSource source("/var/tok", "", f.clock, f.Reader());
  ASSERT_TRUE(source.Prime().ok());
  LogCapture log;
  f.clock.Advance(seconds(55));
  f.content = Error("open /var/tok: no such file or directory");
  EXPECT_EQ(*source.Token(), "tok-1");
  f.content = std::string(" \n");
  EXPECT_EQ(*source.Token(), "tok-1");
  const std::vector<std::string>& lines = log.lines;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("] \"Unable to rotate token\" err=\"failed to read token file "
                          "\\\"/var/tok\\\": open /var/tok: no such file or directory\"\n"),
            std::string::npos)
      << lines[0];
  EXPECT_EQ(lines[0][0], 'E');
  EXPECT_NE(lines[1].find("err=\"read empty token from file \\\"/var/tok\\\"\""), std::string::npos)
      << lines[1];
  EXPECT_EQ(f.reads, 3);  // each request retries once the token is due
}

TEST(CachedFileTokenSourceTest, FallbackBeforeAnySuccessfulRead) {
  Fakes f;
  f.content = Error("open /t: permission denied");
  CachedFileTokenSource with_fallback("/t", "settings-token\n", f.clock, f.Reader());
  EXPECT_EQ(*with_fallback.Token(), "settings-token\n");

  CachedFileTokenSource without("/t", "", f.clock, f.Reader());
  Result<std::string> token = without.Token();
  ASSERT_FALSE(token.ok());
  EXPECT_EQ(token.error().text(), "failed to read token file \"/t\": open /t: permission denied");

  f.content = std::string("from-file\n");
  EXPECT_EQ(*with_fallback.Token(), "from-file");
}

TEST(CachedFileTokenSourceTest, PrimeFailures) {
  Fakes f;
  struct Case {
    Result<std::string> content;
    std::string want;
  } cases[] = {
      {Error("open /a b: no such file or directory"),
       "failed to read token file \"/a b\": open /a b: no such file or directory"},
      {std::string(" \t\n"), "read empty token from file \"/a b\""},
      {std::string(""), "read empty token from file \"/a b\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    f.content = c.content;
    CachedFileTokenSource source("/a b", "", f.clock, f.Reader());
    Result<void> primed = source.Prime();
    ASSERT_FALSE(primed.ok());
    EXPECT_EQ(primed.error().text(), c.want);
  }
}

TEST(TrimSpaceTest, BothEnds) {
  EXPECT_EQ(TrimSpace("\v\f tok en \r\n"), "tok en");
  EXPECT_EQ(TrimSpace(" \n "), "");
}

}  // namespace
}  // namespace pr::cluster
