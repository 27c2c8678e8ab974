/*
 * Drives the token cache with a fake System whose clock the tests move by hand and whose files
 * they change between calls. The fake's list of reads tells a cached answer from a fresh one, and
 * captured log lines show the failed rotations. Most of the setup goes through Prime; the fallback
 * test leaves it out in order to start with nothing cached.
 */
#include "cluster/credentials/token_source.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/fake_system_test_util.h"
#include "base/log_capture_test_util.h"

namespace pr::cluster {
namespace {

using std::chrono::seconds;

TEST(CachedFileTokenSourceTest, CachesFiftySecondsThenRereads) {
  FakeSystem system;
  system.files["/t"] = "tok-1\n";
  CachedFileTokenSource source("/t", "", system);
  ASSERT_TRUE(source.Prime().ok());
  EXPECT_EQ(system.reads.size(), 1u);

  system.files["/t"] = "  tok-2\r\n";
  system.Advance(seconds(49));
  EXPECT_EQ(*source.Token(), "tok-1");  // trimmed, still cached
  EXPECT_EQ(system.reads.size(), 1u);

  system.Advance(seconds(1));  // 50 s: only 10 s of validity remain
  EXPECT_EQ(*source.Token(), "tok-2");
  EXPECT_EQ(system.reads.size(), 2u);

  // The validity runs from the re-read at 50 s, so at 99 s the second token is 49 s old and still
  // served from the cache.
  system.Advance(seconds(49));
  EXPECT_EQ(*source.Token(), "tok-2");
  EXPECT_EQ(system.reads.size(), 2u);
}

TEST(CachedFileTokenSourceTest, FailedRotationKeepsLastTokenAndLogs) {
  FakeSystem system;
  system.files["/var/tok"] = "tok-1\n";
  CachedFileTokenSource source("/var/tok", "", system);
  ASSERT_TRUE(source.Prime().ok());
  LogCapture log;
  system.Advance(seconds(55));
  system.files.erase("/var/tok");
  EXPECT_EQ(*source.Token(), "tok-1");
  // White space alone is trimmed to nothing and counts as a failed read, just like the missing
  // file before it.
  system.files["/var/tok"] = " \n";
  EXPECT_EQ(*source.Token(), "tok-1");
  const std::vector<std::string>& lines = log.lines;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("] \"Unable to rotate token\" err=\"failed to read token file "
                          "\\\"/var/tok\\\": open /var/tok: no such file or directory\"\n"),
            std::string::npos)
      << lines[0];
  // The severity letter opens the line; E marks an error.
  EXPECT_EQ(lines[0][0], 'E');
  EXPECT_NE(lines[1].find("err=\"read empty token from file \\\"/var/tok\\\"\""), std::string::npos)
      << lines[1];
  EXPECT_EQ(system.reads.size(), 3u);  // each request retries once the token is due
}

TEST(CachedFileTokenSourceTest, FallbackBeforeAnySuccessfulRead) {
  FakeSystem system;
  system.open_errors["/t"] = EACCES;
  CachedFileTokenSource with_fallback("/t", "settings-token\n", system);
  // The newline stays: trimming applies to file content and not to the fallback.
  EXPECT_EQ(*with_fallback.Token(), "settings-token\n");

  CachedFileTokenSource without("/t", "", system);
  Result<std::string> token = without.Token();
  ASSERT_FALSE(token.ok());
  EXPECT_EQ(token.error().text(), "failed to read token file \"/t\": open /t: permission denied");

  // The clock has not moved, yet the file is read: sending the fallback cached nothing, so the
  // next call tries again.
  system.open_errors.clear();
  system.files["/t"] = "from-file\n";
  EXPECT_EQ(*with_fallback.Token(), "from-file");
}

TEST(CachedFileTokenSourceTest, PrimeFailures) {
  struct Case {
    std::optional<std::string> content;  // nullopt: no such file
    std::string want;
  } cases[] = {
      {std::nullopt, "failed to read token file \"/a b\": open /a b: no such file or directory"},
      {" \t\n", "read empty token from file \"/a b\""},
      {"", "read empty token from file \"/a b\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // A new fake for each case, so that no file carries over to the next.
    FakeSystem system;
    if (c.content) system.files["/a b"] = *c.content;
    CachedFileTokenSource source("/a b", "", system);
    Result<void> primed = source.Prime();
    ASSERT_FALSE(primed.ok());
    EXPECT_EQ(primed.error().text(), c.want);
  }
}

}  // namespace
}  // namespace pr::cluster
