/*
 * Compares FormatAbort's whole output, byte for byte, over a table of error texts and paths, with
 * the step number and name held fixed.
 */
#include "abort_message.h"

#include <gtest/gtest.h>

namespace pr {
namespace {

// The second error has an empty line inside, which still gets its tab; the third ends in a break,
// so a line holding only a tab comes before the empty line.
TEST(AbortMessageTest, ErrorLinesAndTrace) {
  static const struct {
    const char* error;
    const char* path;
    const char* want;
  } kCases[] = {
      {"stat /k: no such file or directory", "/k",
       "panic: stat /k: no such file or directory\n\n"
       "step 4 (load the client settings) failed\nkubeconfig path: \"/k\"\n"},
      {"first\nsecond\n\nfourth", "",
       "panic: first\n\tsecond\n\t\n\tfourth\n\n"
       "step 4 (load the client settings) failed\nkubeconfig path: \"\"\n"},
      {"ends with a break\n", "",
       "panic: ends with a break\n\t\n\n"
       "step 4 (load the client settings) failed\nkubeconfig path: \"\"\n"},
      // The path is quoted, so a strange path cannot fake further lines.
      {"x", "/a \"b\"\n\x01",
       "panic: x\n\n"
       "step 4 (load the client settings) failed\nkubeconfig path: \"/a \\\"b\\\"\\n\\x01\"\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(FormatAbort(
                  c.error,
                  {.step = 4, .step_name = "load the client settings", .kubeconfig_path = c.path}),
              c.want);
  }
}

}  // namespace
}  // namespace pr
