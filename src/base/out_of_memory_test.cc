#include "base/out_of_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

#include "base/address_space_test_util.h"

namespace pr {
namespace {

// An allocation the system refuses: it asks for more than the address space has left.
void AllocateBeyondTheAddressSpace() {
  LimitAddressSpaceToCurrentPlus(rlim_t{64} << 20);
  std::unique_ptr<char[]> big(new char[size_t{256} << 20]);
  big[0] = 'x';
  std::string text(big.get(), 1);  // keeps the allocation from being left out
  ASSERT_EQ(text, "x");
}

TEST(OutOfMemoryDeathTest, AFailedAllocationIsTheNormalAbort) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reports failed allocations itself";
  EXPECT_EXIT(
      {
        InstallOutOfMemoryHandler();
        AllocateBeyondTheAddressSpace();
      },
      testing::ExitedWithCode(2), "^panic: out of memory\n$");
}

}  // namespace
}  // namespace pr
