// Small helpers shared by the fuzz targets: the raw input as text, split into the parts a
// target feeds to different readers.
#ifndef PUBLISH_ROUTE_FUZZ_FUZZ_INPUT_H_
#define PUBLISH_ROUTE_FUZZ_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace pr::fuzz {

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The lines of `text`, split at "\n" (a final empty line is kept).
inline std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (;;) {
    size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 1);
  }
}

// Ends the run with a message when a property of the code under test does not hold, so that
// libFuzzer records the input like a crash.
[[noreturn]] inline void PropertyFailed(const char* what) {
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

}  // namespace pr::fuzz

#endif  // PUBLISH_ROUTE_FUZZ_FUZZ_INPUT_H_
