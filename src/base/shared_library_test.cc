#include "base/shared_library.h"

#include <gtest/gtest.h>

namespace pr {
namespace {

TEST(SharedLibraryTest, LoadsByItsNameAndFindsItsFunctions) {
  Result<SharedLibrary> z = SharedLibrary::Load("libz.so.1", "zlib");
  ASSERT_TRUE(z.ok()) << z.error().text();
  const char* (*version)() = nullptr;
  ASSERT_TRUE(z->Find(version, "zlibVersion"));
  EXPECT_EQ(std::string(version()).substr(0, 2), "1.");
  int (*missing)() = nullptr;
  EXPECT_FALSE(z->Find(missing, "no_such_function_in_zlib"));
  EXPECT_EQ(missing, nullptr);
}

TEST(SharedLibraryTest, AMissingLibraryGivesTheLoadersReason) {
  Result<SharedLibrary> none = SharedLibrary::Load("libpublish-route-none.so.9", "a test library");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().text(),
            "loading a test library: libpublish-route-none.so.9: cannot open shared object file: "
            "No such file or directory");
}

}  // namespace
}  // namespace pr
