#include "base/panic.h"

#include <cstdlib>

#include "base/real_system.h"

namespace pr {

std::string PanicText(std::string_view message) {
  std::string text = "panic: ";
  for (char c : message) {
    text += c;
    if (c == '\n') text += '\t';
  }
  text += '\n';
  return text;
}

void Panic(std::string_view message) {
  // Written whole, so the message is not interleaved with log lines of other threads; the
  // process ends right after, without unwinding a state that has just proved inconsistent.
  WriteStandardError(PanicText(message));
  std::_Exit(2);
}

}  // namespace pr
