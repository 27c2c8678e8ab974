#include "cluster/credentials/exec_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "base/sys.h"

extern char** environ;

namespace pr::cluster {
namespace {

std::string_view NameOf(std::string_view entry) {
  size_t eq = entry.find('=');
  return eq == std::string_view::npos ? entry : entry.substr(0, eq);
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

class RealSystem : public ExecSystem {
 public:
  std::vector<std::string> Environment() override {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
    return env;
  }

  bool StdinIsTerminal() override { return ::isatty(STDIN_FILENO) == 1; }

  bool IsExecutableFile(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
  }

  Result<ProcessExit> Run(const ProcessSpec& spec) override {
    int fds[2];
    // Close-on-exec, so a plugin started by another thread never holds our pipe open.
    if (::pipe2(fds, O_CLOEXEC) != 0) return Error("pipe: " + SystemErrorText(errno));

    SpawnActions actions;
    if (!spec.pass_stdin) {
      posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(actions.get(), fds[1], STDOUT_FILENO);
    // Connections and files of this process are none of the plugin's business.
    posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);

    // A plugin starts with default signal handling and nothing blocked, whatever the threads of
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

    // Read until the child closes its end, then reap it: the pipe never fills up, whatever the
    // amount of output.
    ProcessExit result;
    int read_errno = 0;
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n > 0) {
        result.output.append(buf, size_t(n));
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        read_errno = errno;
        break;
      }
    }
    ::close(fds[0]);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return Error("wait: " + SystemErrorText(errno));
    }
    if (read_errno != 0) return Error("read plugin output: " + SystemErrorText(read_errno));
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }
};

}  // namespace

ExecSystem& RealExecSystem() {
  static RealSystem* system = new RealSystem();  // never destroyed: used until the process ends
  return *system;
}

std::vector<std::string> MergeEnvironment(const std::vector<std::string>& base,
                                          const std::vector<std::string>& additions) {
  std::vector<std::string> out;
  std::map<std::string, size_t, std::less<>> index;  // name -> position in out
  auto add = [&](const std::string& entry) {
    std::string_view name = NameOf(entry);
    auto it = index.find(name);
    if (it != index.end()) {
      out[it->second] = entry;
    } else {
      index.emplace(std::string(name), out.size());
      out.push_back(entry);
    }
  };
  for (const std::string& e : base) add(e);
  for (const std::string& e : additions) add(e);
  return out;
}

std::optional<std::string> EnvironmentValue(const std::vector<std::string>& env,
                                            std::string_view name) {
  std::optional<std::string> value;
  for (const std::string& e : env) {
    if (e.size() > name.size() && e[name.size()] == '=' && e.compare(0, name.size(), name) == 0) {
      value = e.substr(name.size() + 1);
    }
  }
  return value;
}

std::optional<std::string> FindInPath(
    std::string_view name, std::string_view path_var,
    const std::function<bool(const std::string&)>& is_executable) {
  size_t start = 0;
  for (;;) {
    size_t end = path_var.find(':', start);
    std::string_view dir =
        path_var.substr(start, end == std::string_view::npos ? end : end - start);
    if (!dir.empty() && dir.front() == '/') {
      std::string candidate(dir);
      if (candidate.back() != '/') candidate += '/';
      candidate += name;
      if (is_executable(candidate)) return candidate;
    }
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

}  // namespace pr::cluster
