// Catches the log lines written while a LogCapture lives, for tests that assert them; the log
// writes to standard error again once it goes. One capture at a time.
#ifndef PUBLISH_ROUTE_BASE_LOG_CAPTURE_TEST_UTIL_H_
#define PUBLISH_ROUTE_BASE_LOG_CAPTURE_TEST_UTIL_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"

namespace pr {

class LogCapture {
 public:
  LogCapture() {
    SetLogSinkForTesting([this](std::string_view line) { lines.emplace_back(line); });
  }
  ~LogCapture() { SetLogSinkForTesting(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines;  // whole lines, each ending in "\n"
};

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_LOG_CAPTURE_TEST_UTIL_H_
