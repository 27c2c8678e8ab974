// The real System: the only file that calls the operating system for files, the environment,
// the clocks, sleeping and processes.
#include "base/real_system.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/path.h"

extern char** environ;

namespace pr {
namespace {

// Closes the descriptor on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

int OpenForReading(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// How reading a descriptor to its end went.
enum class ReadEnd { kEnd, kTooLarge, kFailed };

// Reads what `fd` gives until its end into `out` (replacing it), but never more than `limit`
// bytes: at most one byte past the limit is asked for, enough to tell that there is more.
// `expected` is the size the file claims (0 when it claims none): the buffer starts one byte
// larger, so a file that keeps to its size is read into one allocation of its own size and
// its end is seen by one more read; a buffer outgrown doubles. kFailed leaves the reason in
// errno.
ReadEnd ReadUpTo(int fd, size_t limit, size_t expected, std::string& out) {
  constexpr size_t kFirstBuffer = 65536;  // for input that claims no size
  size_t size = 0;
  out.resize(std::min(expected == 0 ? kFirstBuffer : expected, limit) + 1);
  for (;;) {
    if (size == out.size()) out.resize(std::min(out.size() * 2, limit + 1));
    const ssize_t n = ::read(fd, out.data() + size, out.size() - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      out.resize(size);  // shrinks only: errno stays
      return ReadEnd::kFailed;
    }
    if (n == 0) break;
    size += static_cast<size_t>(n);
    if (size > limit) {
      out.clear();
      return ReadEnd::kTooLarge;
    }
  }
  out.resize(size);
  return ReadEnd::kEnd;
}

// The size a regular file claims; 0 for anything else (pipes, devices, a failing fstat),
// which is then read by its content alone.
size_t ClaimedSize(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return 0;
  return static_cast<size_t>(st.st_size);
}

Result<std::string> CurrentDirectory() {
  std::string buffer(4096, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::strlen(buffer.c_str()));
      return buffer;
    }
    if (errno != ERANGE) return Error("getwd: " + SystemErrorText(errno));
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<char*> CStrings(const std::vector<std::string>& items) {
  std::vector<char*> out;
  out.reserve(items.size() + 1);
  for (const std::string& s : items) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attr_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

class RealSystem : public System {
 public:
  Result<std::string> ReadFile(const std::string& path, size_t limit) override {
    FileDescriptor fd(OpenForReading(path));
    if (fd.get() < 0) return MakeFileError("open", path, errno);
    std::string content;
    switch (ReadUpTo(fd.get(), limit, ClaimedSize(fd.get()), content)) {
      case ReadEnd::kEnd:
        return content;
      case ReadEnd::kTooLarge:
        return FileTooLargeError(path, limit);
      case ReadEnd::kFailed:
        break;
    }
    return MakeFileError("read", path, errno);
  }

  Result<FileStatus> Stat(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return MakeFileError("stat", path, errno);
    FileStatus status;
    status.is_directory = S_ISDIR(st.st_mode);
    return status;
  }

  Result<void> CheckReadable(const std::string& path) override {
    FileDescriptor fd(OpenForReading(path));
    if (fd.get() < 0) return MakeFileError("open", path, errno);
    return Ok();
  }

  bool IsExecutableFile(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
  }

  Result<std::string> AbsolutePath(const std::string& path) override {
    if (!path.empty() && path[0] == '/') return path;
    Result<std::string> cwd = CurrentDirectory();
    if (!cwd.ok()) return cwd.error();
    return JoinPath({*cwd, path});
  }

  std::optional<std::string> LookupEnv(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  std::vector<std::string> Environment() override {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
    return env;
  }

  MonotonicTime MonotonicNow() override { return std::chrono::steady_clock::now(); }
  WallTime WallNow() override { return std::chrono::system_clock::now(); }
  void Sleep(std::chrono::nanoseconds duration) override {
    if (duration > std::chrono::nanoseconds::zero()) std::this_thread::sleep_for(duration);
  }

  int ProcessId() override { return static_cast<int>(::getpid()); }
  bool StdinIsTerminal() override { return ::isatty(STDIN_FILENO) == 1; }

  Result<ProcessExit> Run(const ProcessSpec& spec) override {
    int fds[2];
    // Close-on-exec, so a program started by another thread never holds our pipe open.
    if (::pipe2(fds, O_CLOEXEC) != 0) return Error("pipe: " + SystemErrorText(errno));

    SpawnActions actions;
    if (!spec.pass_stdin) {
      posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(actions.get(), fds[1], STDOUT_FILENO);
    // Connections and files of this process are none of the child's business.
    posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);

    // A child starts with default signal handling and nothing blocked, whatever the threads of
    // this process have set up (an ignored SIGPIPE would otherwise be inherited).
    SpawnAttributes attr;
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(attr.get(), &defaults);
    posix_spawnattr_setsigmask(attr.get(), &empty);
    posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv = CStrings(spec.argv);
    std::vector<char*> envp = CStrings(spec.env);
    pid_t pid = 0;
    int rc =
        ::posix_spawn(&pid, spec.path.c_str(), actions.get(), attr.get(), argv.data(), envp.data());
    ::close(fds[1]);
    if (rc != 0) {
      ::close(fds[0]);
      return MakeFileError("fork/exec", spec.path, rc);
    }

    // Read until the child closes its end, then reap it: the pipe never fills up. A child that
    // writes more than the limit is killed before our end closes, so it is gone whatever it
    // does about SIGPIPE, and no output of it is kept.
    ProcessExit result;
    const ReadEnd end = ReadUpTo(fds[0], spec.output_limit, 0, result.output);
    const int read_errno = end == ReadEnd::kFailed ? errno : 0;
    const bool too_much = end == ReadEnd::kTooLarge;
    if (too_much) ::kill(pid, SIGKILL);
    ::close(fds[0]);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return Error("wait: " + SystemErrorText(errno));
    }
    if (too_much) {
      return Error("read plugin output: output too large (more than " +
                   LimitText(spec.output_limit) + ")");
    }
    if (read_errno != 0) return Error("read plugin output: " + SystemErrorText(read_errno));
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }
};

class SteadyClock : public MonotonicClock {
 public:
  MonotonicTime MonotonicNow() override { return std::chrono::steady_clock::now(); }
};

}  // namespace

std::unique_ptr<System> NewRealSystem() { return std::make_unique<RealSystem>(); }

MonotonicClock& RealMonotonicClock() {
  static SteadyClock clock;
  return clock;
}

void WriteStandardError(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // Nowhere left to report a failing standard error.
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace pr
