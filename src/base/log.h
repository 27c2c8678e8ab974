// Log lines on standard error.
//
// Format: severity letter (I, W, E, F), MMDD, blank, local hh:mm:ss.uuuuuu, blank, pid
// right-aligned in 7 characters, blank, source base name ":" line "] ", the message, and a line
// feed unless the message already ends with one. Plain lines carry the message as written;
// structured lines write Quote(message), then for each field ` key="value"` (value quoted as by
// Quote) and an attached error under the key "err". Each line is one write(2) under one lock.
// Only the default verbosity (0) is printed; LogVerbose lines above it are dropped.
#ifndef PUBLISH_ROUTE_BASE_LOG_H_
#define PUBLISH_ROUTE_BASE_LOG_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/system.h"

namespace pr {

enum class Severity { kInfo, kWarning, kError, kFatal };

struct LogField {
  std::string key;
  std::string value;
};

void LogLine(Severity severity, std::string_view file, int line, std::string_view message);
void LogStructured(Severity severity, std::string_view file, int line, std::string_view message,
                   const std::vector<LogField>& fields, const Error* err = nullptr);

// The system whose wall clock and process id the line headers show; nullptr (the default): a
// real system of the log's own. The run hands its System here first; `system` must outlive
// every line written with it.
void SetLogSystem(System* system);

// Test seam: lines go to `sink` instead of standard error while it is set; pass nullptr to
// restore. The sink is called under the log lock with one whole line.
void SetLogSinkForTesting(std::function<void(std::string_view line)> sink);

}  // namespace pr

#define PR_LOG_INFO(msg) ::pr::LogLine(::pr::Severity::kInfo, __FILE__, __LINE__, (msg))
#define PR_LOG_WARNING(msg) ::pr::LogLine(::pr::Severity::kWarning, __FILE__, __LINE__, (msg))
#define PR_LOG_ERROR(msg) ::pr::LogLine(::pr::Severity::kError, __FILE__, __LINE__, (msg))
// Structured forms: PR_LOG_INFO_S("msg", {{"k","v"}}, &err) with fields and optional error.
#define PR_LOG_INFO_S(msg, ...) \
  ::pr::LogStructured(::pr::Severity::kInfo, __FILE__, __LINE__, (msg), __VA_ARGS__)
#define PR_LOG_ERROR_S(msg, ...) \
  ::pr::LogStructured(::pr::Severity::kError, __FILE__, __LINE__, (msg), __VA_ARGS__)
// Lines above the default verbosity are never printed; kept so the call sites document intent.
#define PR_LOG_VERBOSE(level, msg) ((void)(level), (void)(msg))

#endif  // PUBLISH_ROUTE_BASE_LOG_H_
