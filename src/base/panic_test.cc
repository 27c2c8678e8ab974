/*
 * Checks the panic text by itself, then the whole abort in a child process.
 */
#include "base/panic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pr {
namespace {

TEST(PanicTest, TabsContinuationLines) {
  EXPECT_EQ("panic: one\n", PanicText("one"));
  EXPECT_EQ("panic: a\n\tb\n\t\n", PanicText("a\nb\n"));
}

TEST(PanicDeathTest, WritesTheMessageWithTabbedContinuationLinesAndExitsWith2) {
  // The child re-executes the test binary instead of only forking it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(Panic("first line\nsecond line"), testing::ExitedWithCode(2),
              testing::Eq("panic: first line\n\tsecond line\n"));
}

}  // namespace
}  // namespace pr
