#include "base/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace pr {
namespace {

// The form decides, not the value: 10.0 and 1e1 are whole numbers but give nullopt.
// 9223372036854775808 is one past INT64_MAX and is refused, not wrapped or clamped. Literals such
// as "007", "+1" and "" are built directly because ParseJson would reject them first.
TEST(JsonNumberTest, AcceptsOnlyIntegerFormIn64BitRange) {
  struct Case {
    const char* literal;
    std::optional<int64_t> want;
  } cases[] = {
      {"0", 0},
      {"-0", 0},
      {"10", 10},
      {"-42", -42},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"123456789012345678901234567890", std::nullopt},
      {"10.5", std::nullopt},
      {"10.0", std::nullopt},
      {"1e1", std::nullopt},
      {"1E1", std::nullopt},
      {"007", std::nullopt},
      {"+1", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"1 ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    EXPECT_EQ(c.want, JsonNumberAsInt64(JsonValue::Number(c.literal)));
  }
  // Only numbers count: the same digits in a string are no integer.
  EXPECT_EQ(std::nullopt, JsonNumberAsInt64(JsonValue::String("10")));
}

}  // namespace
}  // namespace pr
