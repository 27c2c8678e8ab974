// A System for tests, all in memory: files from a map, an environment of its own, clocks that
// stand still until Sleep or Advance moves them (every Sleep is recorded, so waits are asserted
// exactly without the test ever waiting), and programs whose runs are recorded and answered
// from a script. Failures read as the real system's do ("open PATH: no such file or
// directory", with the FileError detail). Relative paths name files below working_directory.
#ifndef PUBLISH_ROUTE_BASE_FAKE_SYSTEM_TEST_UTIL_H_
#define PUBLISH_ROUTE_BASE_FAKE_SYSTEM_TEST_UTIL_H_

#include <cerrno>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/path.h"
#include "base/system.h"

namespace pr {

class FakeSystem : public System {
 public:
  using RunAnswer = std::function<Result<ProcessExit>(const ProcessSpec&)>;

  // --- Files ---
  Result<std::string> ReadFile(const std::string& path, size_t limit) override {
    std::lock_guard lock(mu);
    reads.push_back(path);
    if (Result<void> open = OpenLocked(path); !open.ok()) return open.error();
    if (directories.count(KeyLocked(path)) > 0) return MakeFileError("read", path, EISDIR);
    const std::string& content = files.at(KeyLocked(path));
    if (content.size() > limit) return FileTooLargeError(path, limit);
    return content;
  }
  Result<FileStatus> Stat(const std::string& path) override {
    std::lock_guard lock(mu);
    if (directories.count(KeyLocked(path)) > 0) return FileStatus{.is_directory = true};
    if (files.count(KeyLocked(path)) > 0) return FileStatus{};
    return MakeFileError("stat", path, ENOENT);
  }
  Result<void> CheckReadable(const std::string& path) override {
    std::lock_guard lock(mu);
    return OpenLocked(path);
  }
  bool IsExecutableFile(const std::string& path) override {
    std::lock_guard lock(mu);
    return executables.count(KeyLocked(path)) > 0;
  }
  Result<std::string> AbsolutePath(const std::string& path) override {
    std::lock_guard lock(mu);
    if (!path.empty() && path[0] == '/') return path;
    if (getwd_errno != 0) return Error("getwd: " + SystemErrorText(getwd_errno));
    return JoinPath({working_directory, path});
  }

  // --- Environment ---
  std::optional<std::string> LookupEnv(const std::string& name) override {
    std::lock_guard lock(mu);
    for (const std::string& entry : environment) {
      if (entry.size() > name.size() && entry[name.size()] == '=' && entry.starts_with(name)) {
        return entry.substr(name.size() + 1);
      }
    }
    return std::nullopt;
  }
  std::vector<std::string> Environment() override {
    std::lock_guard lock(mu);
    return environment;
  }
  // Sets `name` in place, or adds it at the end.
  void SetEnv(const std::string& name, const std::string& value) {
    std::lock_guard lock(mu);
    for (std::string& entry : environment) {
      if (entry.size() > name.size() && entry[name.size()] == '=' && entry.starts_with(name)) {
        entry = name + "=" + value;
        return;
      }
    }
    environment.push_back(name + "=" + value);
  }

  // --- Clocks ---
  MonotonicTime MonotonicNow() override {
    std::lock_guard lock(mu);
    return monotonic_now;
  }
  WallTime WallNow() override {
    std::lock_guard lock(mu);
    return wall_now;
  }
  void Sleep(std::chrono::nanoseconds duration) override {
    std::lock_guard lock(mu);
    sleeps.push_back(duration);
    if (duration > std::chrono::nanoseconds::zero()) AdvanceLocked(duration);
  }
  // Moves both clocks on without a recorded sleep.
  void Advance(std::chrono::nanoseconds duration) {
    std::lock_guard lock(mu);
    AdvanceLocked(duration);
  }

  // --- Processes ---
  int ProcessId() override { return process_id; }
  bool StdinIsTerminal() override {
    std::lock_guard lock(mu);
    return terminal;
  }
  // Records the run and gives the next scripted answer ("fake: no answer scripted" when none
  // is left). The answer runs outside the lock, so it may block to line callers up.
  Result<ProcessExit> Run(const ProcessSpec& spec) override {
    RunAnswer answer;
    {
      std::lock_guard lock(mu);
      runs.push_back(spec);
      if (!answers.empty()) {
        answer = std::move(answers.front());
        answers.pop_front();
      }
    }
    if (!answer) return Error("fake: no answer scripted");
    return answer(spec);
  }
  // Queues answers for the next runs, in order.
  void Answer(RunAnswer answer) {
    std::lock_guard lock(mu);
    answers.push_back(std::move(answer));
  }
  void AnswerOutput(std::string output, int exit_code = 0) {
    Answer([output, exit_code](const ProcessSpec&) -> Result<ProcessExit> {
      return ProcessExit{output, exit_code};
    });
  }
  size_t run_count() {
    std::lock_guard lock(mu);
    return runs.size();
  }

  std::mutex mu;  // guards everything below while other threads use the system
  std::map<std::string, std::string> files;  // path -> content
  std::set<std::string> directories;         // exist, cannot be read
  std::map<std::string, int> open_errors;    // path -> errno of opening it
  std::vector<std::string> reads;            // every ReadFile, in order
  std::set<std::string> executables;         // IsExecutableFile
  std::string working_directory = "/work";
  int getwd_errno = 0;                   // non-zero: the working directory is gone
  std::vector<std::string> environment;  // "NAME=value", in order
  MonotonicTime monotonic_now = MonotonicTime() + std::chrono::hours(1000);
  WallTime wall_now = WallTime() + std::chrono::hours(24 * 365 * 56);  // about 2026
  std::vector<std::chrono::nanoseconds> sleeps;                        // every Sleep call, in order
  int process_id = 4242;
  bool terminal = false;
  std::vector<ProcessSpec> runs;
  std::deque<RunAnswer> answers;

 private:
  // Where a path points: itself when absolute, else below the working directory.
  std::string KeyLocked(const std::string& path) const {
    return !path.empty() && path[0] == '/' ? path : JoinPath({working_directory, path});
  }
  Result<void> OpenLocked(const std::string& path) {
    const std::string key = KeyLocked(path);
    if (auto it = open_errors.find(key); it != open_errors.end()) {
      return MakeFileError("open", path, it->second);
    }
    if (files.count(key) == 0 && directories.count(key) == 0) {
      return MakeFileError("open", path, ENOENT);
    }
    return Ok();
  }
  void AdvanceLocked(std::chrono::nanoseconds duration) {
    monotonic_now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(duration);
    wall_now += std::chrono::duration_cast<std::chrono::system_clock::duration>(duration);
  }
};

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_FAKE_SYSTEM_TEST_UTIL_H_
