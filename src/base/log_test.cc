/*
 * Checks whole log lines, header included, by catching them in a sink that the fixture installs
 * around each test. Headers carry the source line of the call, so the tests derive the expected
 * numbers from __LINE__. Two tests match the real clock and process id by pattern, and the last
 * one sets both through a fake system and compares exact text.
 */
#include "base/log.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "base/fake_system_test_util.h"

namespace pr {
namespace {

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogSinkForTesting([this](std::string_view line) { lines_.emplace_back(line); });
  }
  // The sink captures this, so it must be gone before the fixture is destroyed.
  void TearDown() override { SetLogSinkForTesting(nullptr); }

  // The header up to and including "] " for a line written at `line` of this file.
  std::string HeaderPattern(char severity, int line) const {
    // The doubled braces in {{6}} are fmt's escape for a regex count of {6}.
    return fmt::format(
        R"(^{}(0[1-9]|1[0-2])(0[1-9]|[12][0-9]|3[01]) ([01][0-9]|2[0-3]):[0-5][0-9]:[0-6][0-9]\.[0-9]{{6}} {:7} log_test\.cc:{}\] )",
        severity, ::getpid(), line);
  }
  std::vector<std::string> lines_;
};

TEST_F(LogTest, PlainLines) {
  // Must stay directly above the first log call; a line inserted among the calls shifts the
  // expected numbers.
  const int line = __LINE__ + 1;
  PR_LOG_WARNING("disk \"full\"");
  PR_LOG_INFO("ends with a line feed\n");
  PR_LOG_ERROR("");
  ::pr::LogLine(Severity::kFatal, "/a/b/c.cc", 7, "multi\nline");
  ASSERT_EQ(lines_.size(), 4u);
  EXPECT_TRUE(
      std::regex_search(lines_[0], std::regex(HeaderPattern('W', line) + R"(disk "full"\n$)")))
      << lines_[0];
  EXPECT_TRUE(std::regex_search(
      lines_[1], std::regex(HeaderPattern('I', line + 1) + R"(ends with a line feed\n$)")))
      << lines_[1];
  EXPECT_TRUE(std::regex_search(lines_[2], std::regex(HeaderPattern('E', line + 2) + "\n$")))
      << lines_[2];
  // Only the base name of the path is shown, and a line feed inside a plain message is kept as it
  // is.
  EXPECT_NE(lines_[3].find(" c.cc:7] multi\nline\n"), std::string::npos) << lines_[3];
  EXPECT_EQ(lines_[3][0], 'F');
}

TEST_F(LogTest, StructuredLines) {
  const Error err("open /x: permission denied");
  const int line = __LINE__ + 1;
  PR_LOG_ERROR_S("Unable to rotate token", {{"path", "/t\"ok\"en"}, {"n", "1\n2"}}, &err);
  PR_LOG_INFO_S("Warning: field spec.x is deprecated", {});
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_TRUE(std::regex_search(
      lines_[0],
      std::regex(
          HeaderPattern('E', line) +
          R"("Unable to rotate token" err="open /x: permission denied" path="/t\\"ok\\"en" n="1\\n2"\n$)")))
      << lines_[0];
  EXPECT_TRUE(std::regex_search(
      lines_[1],
      std::regex(HeaderPattern('I', line + 1) + R"("Warning: field spec.x is deprecated"\n$)")))
      << lines_[1];
}

TEST_F(LogTest, HeaderShowsTheSystemsTimeAndProcess) {
  // Local time is read in UTC here, so the header is known to the microsecond.
  const char* tz = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved_tz = tz != nullptr ? tz : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  FakeSystem system;
  using namespace std::chrono;
  // The extra 999 nanoseconds must be cut off, not rounded up: the header shows .000089.
  system.wall_now = sys_days(year(2026) / 3 / 4) + hours(5) + minutes(6) + seconds(7) +
                    microseconds(89) + nanoseconds(999);
  system.process_id = 77;
  SetLogSystem(&system);
  const int line = __LINE__ + 1;
  PR_LOG_WARNING("w");
  system.wall_now =
      sys_days(year(2026) / 12 / 31) + hours(23) + minutes(59) + seconds(59) + microseconds(999999);
  // Seven digits fill the column exactly, so no padding is left, unlike 77 above.
  system.process_id = 1234567;
  PR_LOG_INFO("i");
  // The fake lives on this stack frame, so the log must let go of it before the test returns.
  SetLogSystem(nullptr);
  if (tz != nullptr) {
    ::setenv("TZ", saved_tz.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  // Checked only after the time zone is restored, since a failing ASSERT returns at once.
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[0], fmt::format("W0304 05:06:07.000089      77 log_test.cc:{}] w\n", line));
  EXPECT_EQ(lines_[1], fmt::format("I1231 23:59:59.999999 1234567 log_test.cc:{}] i\n", line + 4));
}

}  // namespace
}  // namespace pr
