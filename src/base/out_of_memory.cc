#include "base/out_of_memory.h"

#include <unistd.h>

#include <cstdlib>
#include <new>

namespace pr {

void AbortOutOfMemory() noexcept {
  static constexpr char kText[] = "panic: out of memory\n";
  // One write of a constant text: nothing here may need memory. A short or failed write is
  // left as it is, there is nowhere else to report it.
  [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, kText, sizeof kText - 1);
  std::_Exit(2);
}

void InstallOutOfMemoryHandler() { std::set_new_handler(&AbortOutOfMemory); }

}  // namespace pr
