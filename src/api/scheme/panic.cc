#include "api/scheme/panic.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace pr::scheme {

void Panic(std::string_view message) {
  std::string text = "panic: ";
  for (char c : message) {
    text += c;
    if (c == '\n') text += '\t';  // continuation lines stay readable under the first
  }
  text += '\n';
  // Written whole, so the message is not interleaved with log lines of other threads; the
  // process ends right after, without unwinding a state that has just proved inconsistent.
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  std::_Exit(2);
}

}  // namespace pr::scheme
