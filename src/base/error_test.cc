/*
 * Checks that text and typed details survive two layers of wrapping, and that both forms of Result
 * report success or failure with the right error.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace pr {
namespace {

struct MissingFile : ErrorDetail {
  explicit MissingFile(std::string p) : path(std::move(p)) {}
  std::string path;
};
struct OtherDetail : ErrorDetail {};

TEST(ErrorTest, WrapKeepsTextAndFindsInnerDetail) {
  const Error inner("open /k: no such file or directory", std::make_shared<MissingFile>("/k"));
  // Wrap does not add the inner text itself, so the caller joins it in first.
  const Error middle = Error::Wrap("loading: " + inner.text(), inner);
  const Error outer = Error::Wrap("setup: " + middle.text(), middle);
  EXPECT_EQ(outer.text(), "setup: loading: open /k: no such file or directory");
  ASSERT_NE(outer.inner(), nullptr);
  EXPECT_EQ(outer.inner()->text(), middle.text());
  const MissingFile* found = outer.Find<MissingFile>();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->path, "/k");
  // The search runs through the whole chain and gives nullptr when no layer carries the type, or
  // when there is no detail at all.
  EXPECT_EQ(outer.Find<OtherDetail>(), nullptr);
  EXPECT_EQ(Error("plain").Find<MissingFile>(), nullptr);
}

TEST(ErrorTest, Results) {
  Result<int> value = 3;
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, 3);
  Result<int> failed = Error("boom");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "boom");
  EXPECT_TRUE(Ok().ok());
  Result<void> void_failed = Error("bad");
  ASSERT_FALSE(void_failed.ok());
  EXPECT_EQ(void_failed.error().text(), "bad");
}

}  // namespace
}  // namespace pr
