/*
 * Runs tables of inputs and expected results through the path functions; they work on text alone,
 * so the paths need not exist.
 */
#include "base/path.h"

#include <gtest/gtest.h>

namespace pr {
namespace {

// "..a" and "b.." hold dots but are ordinary elements. "../abc/../.." first drops abc, then keeps
// the last ".." beside the leading one.
TEST(PathTest, CleanPath) {
  static const struct {
    const char* in;
    const char* want;
  } kCases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"abc", "abc"},
      {"abc/", "abc"},
      {"/abc//def///", "/abc/def"},
      {"./abc/./def/.", "abc/def"},
      {"abc/../def", "def"},
      {"abc/def/../..", "."},
      {"/..", "/"},
      {"/../abc", "/abc"},
      {"../../abc", "../../abc"},
      {"abc/../../x", "../x"},
      {"../abc/../..", "../.."},
      {"/home/u/../v/./.kube", "/home/v/.kube"},
      {"..a/b..", "..a/b.."},
      {".hidden/.", ".hidden"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(CleanPath(c.in), c.want);
  }
}

TEST(PathTest, JoinPath) {
  EXPECT_EQ(JoinPath({"/home/u/", ".kube", "config"}), "/home/u/.kube/config");
  EXPECT_EQ(JoinPath({"/", ".kube", "config"}), "/.kube/config");
  EXPECT_EQ(JoinPath({"/home/./u/..//w", ".kube", "config"}), "/home/w/.kube/config");
  EXPECT_EQ(JoinPath({"", "a", "", "b"}), "a/b");
  EXPECT_EQ(JoinPath({"", ""}), "");
  // The elements cancel out, which gives "." and not the "" of a join with only empty parts.
  EXPECT_EQ(JoinPath({"a", ".."}), ".");
}

// For "a/b/" the directory is all of "a/b", while the base name drops the slash first and gives
// "b".
TEST(PathTest, DirNameAndBaseName) {
  static const struct {
    const char* in;
    const char* dir;
    const char* base;
  } kCases[] = {
      {"", ".", "."},
      {"a", ".", "a"},
      {"/", "/", "/"},
      {"///", "/", "/"},
      {"/a", "/", "a"},
      {"a/b/", "a/b", "b"},
      {"/x//y/file.go", "/x/y", "file.go"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(DirName(c.in), c.dir);
    EXPECT_EQ(BaseName(c.in), c.base);
  }
}

}  // namespace
}  // namespace pr
