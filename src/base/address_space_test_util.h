// For tests of what happens when memory runs out: a limit on this process's address space, so
// that an allocation fails for real. Call it in a death test's child only.
#ifndef PUBLISH_ROUTE_BASE_ADDRESS_SPACE_TEST_UTIL_H_
#define PUBLISH_ROUTE_BASE_ADDRESS_SPACE_TEST_UTIL_H_

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

namespace pr {

// AddressSanitizer reports a failed allocation itself (and needs far more address space than
// such a limit leaves), so these tests are skipped in sanitizer builds.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// The address space this process has mapped now, plus `more` bytes, becomes its limit.
inline void LimitAddressSpaceToCurrentPlus(rlim_t more) {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  ASSERT_TRUE(statm >> pages);
  const rlim_t limit = pages * ::sysconf(_SC_PAGESIZE) + more;
  struct rlimit rl = {limit, limit};
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &rl), 0);
}

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_ADDRESS_SPACE_TEST_UTIL_H_
