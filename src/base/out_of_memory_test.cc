#include "base/out_of_memory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstddef>
#include <memory>
#include <string>

namespace pr {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// An allocation the system refuses: the address space is limited to less than it asks for.
void AllocateBeyondTheAddressSpace() {
  const rlim_t limit = rlim_t(1) << 30;
  struct rlimit rl = {limit, limit};
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &rl), 0);
  std::unique_ptr<char[]> big(new char[2 * limit]);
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
