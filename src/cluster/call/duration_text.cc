#include "cluster/call/duration_text.h"

#include <cstdint>

namespace pr::cluster {
namespace {

// "." and the digits of `fraction` / 10^`digits` without trailing zeros; "" for none.
std::string Fraction(uint64_t fraction, int digits) {
  std::string out;
  bool trailing = true;
  for (int i = 0; i < digits; ++i) {
    char digit = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
    if (trailing && digit == '0') continue;
    trailing = false;
    out.insert(out.begin(), digit);
  }
  return out.empty() ? out : "." + out;
}

}  // namespace

std::string FormatDuration(std::chrono::nanoseconds duration) {
  int64_t count = duration.count();
  if (count == 0) return "0s";
  // Work on the magnitude as unsigned so that the most negative value has one too.
  uint64_t n = count < 0 ? 0 - static_cast<uint64_t>(count) : static_cast<uint64_t>(count);
  std::string sign = count < 0 ? "-" : "";
  constexpr uint64_t kMicro = 1000, kMilli = 1000000, kSecond = 1000000000;
  if (n < kMicro) return sign + std::to_string(n) + "ns";
  if (n < kMilli) return sign + std::to_string(n / kMicro) + Fraction(n % kMicro, 3) + "\u00b5s";
  if (n < kSecond) return sign + std::to_string(n / kMilli) + Fraction(n % kMilli, 6) + "ms";

  std::string seconds = std::to_string(n / kSecond % 60) + Fraction(n % kSecond, 9) + "s";
  uint64_t minutes = n / kSecond / 60;
  if (minutes == 0) return sign + seconds;
  std::string tail = std::to_string(minutes % 60) + "m" + seconds;
  uint64_t hours = minutes / 60;
  if (hours == 0) return sign + tail;
  return sign + std::to_string(hours) + "h" + tail;
}

}  // namespace pr::cluster
