// The one seam to the outside world: files, the environment, the clocks, sleeping and running
// other programs. Network sockets are not part of it (they are the HTTP transport's).
//
// Abstract so everything above it is tested in memory: NewRealSystem() (base/real_system.h)
// gives the operating system itself, base/fake_system_test_util.h the fake that tests use. The
// run makes the real one once and hands it down; whatever keeps a System& must not outlive it.
//
// Error texts follow the form "OP PATH: reason", the reason being the system's standard text in
// lower case ("no such file or directory", "permission denied", "is a directory"). A FileError
// detail carries the operation, path and errno so callers can tell "does not exist" apart.
#ifndef PUBLISH_ROUTE_BASE_SYSTEM_H_
#define PUBLISH_ROUTE_BASE_SYSTEM_H_

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "base/error.h"

namespace pr {

class FileError : public ErrorDetail {
 public:
  FileError(std::string op, std::string path, int errnum)
      : op(std::move(op)), path(std::move(path)), errnum(errnum) {}
  std::string op;
  std::string path;
  int errnum;
};

// The system's standard text for errno `errnum`, first letter in lower case.
std::string SystemErrorText(int errnum);

// An Error "OP PATH: reason" with a FileError detail.
Error MakeFileError(const std::string& op, const std::string& path, int errnum);

// How much of a file, or of a program's standard output, is read whole unless the caller
// allows more: far above any real input, it keeps one without end (a device, a pipe, a program
// that never stops writing) from growing the process without bound.
inline constexpr size_t kReadLimit = size_t{16} << 20;

// `bytes` as error texts write a limit: "16 MiB" for whole mebibytes, else "N bytes".
std::string LimitText(size_t bytes);

// "read PATH: file too large (more than LIMIT)" with a FileError detail (errno EFBIG): the
// error of a file read past `limit` bytes.
Error FileTooLargeError(const std::string& path, size_t limit);

struct FileStatus {
  bool is_directory = false;
};

// A program to run: no search, no shell.
struct ProcessSpec {
  std::string path;               // the file to execute
  std::vector<std::string> argv;  // argv[0] first
  std::vector<std::string> env;   // "NAME=value" entries, exactly the child's environment
  bool pass_stdin = false;        // the child reads our standard input; else /dev/null
  size_t output_limit = kReadLimit;  // the most of its standard output that is read
};

struct ProcessExit {
  std::string output;  // everything the child wrote to its standard output
  int exit_code = 0;   // -1 when a signal ended it
};

// The monotonic clock alone, for code that needs nothing else of the system: the HTTP layer
// reads its deadlines, read-idle and ping times from one, so its connections run against a
// fake clock in tests. RealMonotonicClock() (base/real_system.h) is the real one.
class MonotonicClock {
 public:
  using MonotonicTime = std::chrono::steady_clock::time_point;

  virtual ~MonotonicClock() = default;
  // For time limits, waits and caches.
  virtual MonotonicTime MonotonicNow() = 0;
};

class System : public MonotonicClock {
 public:
  using WallTime = std::chrono::system_clock::time_point;

  // --- Files ---
  // The whole file, read by its content to its end whatever size it claims (pipes and devices
  // work), but never more than `limit` bytes: a longer one fails with FileTooLargeError. Fails
  // with "open PATH: reason" or "read PATH: reason" (a directory gives "read PATH: is a
  // directory").
  virtual Result<std::string> ReadFile(const std::string& path, size_t limit) = 0;
  // File status, following links. Fails with "stat PATH: reason".
  virtual Result<FileStatus> Stat(const std::string& path) = 0;
  // Whether the file can be opened for reading; fails with "open PATH: reason". Reads nothing.
  virtual Result<void> CheckReadable(const std::string& path) = 0;
  // Whether `path` is a regular file (after links) that this process may execute.
  virtual bool IsExecutableFile(const std::string& path) = 0;
  // `path` itself when it is absolute, else joined to the working directory and cleaned.
  // Fails with "getwd: reason" when the working directory cannot be determined.
  virtual Result<std::string> AbsolutePath(const std::string& path) = 0;

  // --- Environment ---
  // The value of an environment variable; nullopt when unset.
  virtual std::optional<std::string> LookupEnv(const std::string& name) = 0;
  // This process's environment as "NAME=value" entries, in order.
  virtual std::vector<std::string> Environment() = 0;

  // --- Clocks ---
  // MonotonicNow() (MonotonicClock) for time limits, waits and caches.
  // The wall clock: for absolute instants (credential expiry, log lines).
  virtual WallTime WallNow() = 0;
  // Blocks the caller for `duration`; returns at once for zero or negative durations.
  virtual void Sleep(std::chrono::nanoseconds duration) = 0;

  // --- Processes ---
  virtual int ProcessId() = 0;
  virtual bool StdinIsTerminal() = 0;
  // Starts the program and waits for it. Its standard error is ours; its standard output is
  // read whole while it runs, so the pipe never fills, up to spec.output_limit bytes: a
  // program that writes more is killed (SIGKILL) and reaped, and the run fails with "read
  // plugin output: output too large (more than LIMIT)". Descriptors other than 0-2 are not
  // passed on. Fails otherwise only when the program cannot be started: "fork/exec PATH:
  // reason" (the system's text) or the failing system call and its reason.
  virtual Result<ProcessExit> Run(const ProcessSpec& spec) = 0;

  // State that lives as long as this system and is shared by everything made with it: `make`
  // (giving a std::unique_ptr<T>) makes it on the first call for T, later calls give the same
  // object. What the program keeps per process (the credential plugins' cached credentials,
  // the feature switches) is kept here, so each fake in a test has its own. Thread-safe; `make`
  // runs under the lock and must not call Shared.
  template <class T, class Make>
  T& Shared(Make make) {
    std::lock_guard lock(shared_mu_);
    std::shared_ptr<void>& slot = shared_[std::type_index(typeid(T))];
    if (!slot) slot = std::shared_ptr<T>(make());
    return *static_cast<T*>(slot.get());
  }

 private:
  std::mutex shared_mu_;
  std::map<std::type_index, std::shared_ptr<void>> shared_;
};

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_SYSTEM_H_
