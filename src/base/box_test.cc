#include "base/box.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace pr {
namespace {

TEST(BoxTest, HoldsAValueLikeAnOptional) {
  Box<std::string> box;
  EXPECT_FALSE(box);
  box.emplace() = "first";
  ASSERT_TRUE(box);
  EXPECT_EQ(5u, box->size());

  // Copies are copies of the value: changing one leaves the other alone.
  Box<std::string> copy = box;
  *copy = "second";
  EXPECT_EQ("first", *box);
  copy = box;
  EXPECT_EQ("first", *copy);

  Box<std::string> moved = std::move(copy);
  EXPECT_EQ("first", *moved);
  moved.emplace();  // a fresh value replaces the old one
  EXPECT_EQ("", *moved);
  moved.reset();
  EXPECT_FALSE(moved);
  EXPECT_FALSE(Box<std::string>(moved));
}

}  // namespace
}  // namespace pr
