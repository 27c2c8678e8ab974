/*
 * Builds each log line in full in the calling thread, then hands it over under one lock, either to
 * the test sink or to standard error. Both entry points put the same header in front, taking time
 * and process id from the installed System or from a private real one. The shared state sits in
 * function-local statics, so it is ready on first use, even during static initialisation.
 */
#include "base/log.h"

#include <fmt/format.h>
#include <time.h>

#include <atomic>
#include <mutex>

#include "base/path.h"
#include "base/quote.h"
#include "base/real_system.h"

namespace pr {
namespace {

// One lock for every line, so lines from different threads never interleave, and the test
// sink is swapped under the same lock as the writes it replaces.
std::mutex& LogMutex() {
  static std::mutex mutex;
  return mutex;
}

std::atomic<System*>& LogSystem() {
  static std::atomic<System*> system{nullptr};
  return system;
}

System& HeaderSystem() {
  if (System* system = LogSystem().load()) return *system;
  static System* const own = NewRealSystem().release();  // used until the process ends
  return *own;
}

std::function<void(std::string_view)>& LogSink() {
  static std::function<void(std::string_view)> sink;
  return sink;
}

char SeverityLetter(Severity severity) {
  switch (severity) {
    case Severity::kInfo:
      return 'I';
    case Severity::kWarning:
      return 'W';
    case Severity::kError:
      return 'E';
    case Severity::kFatal:
      return 'F';
  }
  // Reached only by a value outside the enum, which is then shown as info.
  return 'I';
}

std::string Header(Severity severity, std::string_view file, int line) {
  System& system = HeaderSystem();
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::microseconds>(system.WallNow().time_since_epoch());
  // Floor rounds down even before 1970, so the remainder printed as microseconds stays within 0 to
  // 999999.
  const std::chrono::seconds seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  const time_t whole = static_cast<time_t>(seconds.count());
  struct tm local;
  ::localtime_r(&whole, &local);
  return fmt::format("{}{:02}{:02} {:02}:{:02}:{:02}.{:06} {:7} {}:{}] ", SeverityLetter(severity),
                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                     static_cast<long>((since_epoch - seconds).count()),
                     static_cast<long>(system.ProcessId()), BaseName(file), line);
}

// The sink runs while the mutex is held, and std::mutex is not recursive: a sink that logs would
// deadlock.
void Emit(std::string text) {
  if (text.empty() || text.back() != '\n') text.push_back('\n');
  std::lock_guard<std::mutex> lock(LogMutex());
  if (LogSink()) {
    LogSink()(text);
  } else {
    WriteStandardError(text);
  }
}

}  // namespace

void LogLine(Severity severity, std::string_view file, int line, std::string_view message) {
  std::string text = Header(severity, file, line);
  text.append(message);
  Emit(std::move(text));
}

void LogStructured(Severity severity, std::string_view file, int line, std::string_view message,
                   const std::vector<LogField>& fields, const Error* err) {
  std::string text = Header(severity, file, line);
  text += Quote(message);
  // The error comes first, before the caller's own fields.
  if (err != nullptr) text += " err=" + Quote(err->text());
  for (const LogField& field : fields) text += " " + field.key + "=" + Quote(field.value);
  Emit(std::move(text));
}

void SetLogSystem(System* system) { LogSystem().store(system); }

void SetLogSinkForTesting(std::function<void(std::string_view line)> sink) {
  // Once this lock is taken no thread is still inside the old sink, so after the call returns the
  // objects it captured may be destroyed.
  std::lock_guard<std::mutex> lock(LogMutex());
  LogSink() = std::move(sink);
}

}  // namespace pr
