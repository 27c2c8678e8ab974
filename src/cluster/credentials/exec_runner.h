// The operating system as the credential plugin code needs it: this process's environment,
// whether standard input is a terminal, whether a file is an executable, and running one
// program to completion with its output captured.
//
// Abstract so the plugin logic is tested in memory; RealExecSystem() is the real one. The pure
// helpers below (environment merge, "PATH" search) are what the plugin code builds on it.
#ifndef PUBLISH_ROUTE_CLUSTER_CREDENTIALS_EXEC_RUNNER_H_
#define PUBLISH_ROUTE_CLUSTER_CREDENTIALS_EXEC_RUNNER_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace pr::cluster {

struct ProcessSpec {
  std::string path;               // the file to execute; no search, no shell
  std::vector<std::string> argv;  // argv[0] first
  std::vector<std::string> env;   // "NAME=value" entries, exactly the child's environment
  bool pass_stdin = false;        // the child reads our standard input; else /dev/null
};

struct ProcessExit {
  std::string output;  // everything the child wrote to its standard output
  int exit_code = 0;   // -1 when a signal ended it
};

class ExecSystem {
 public:
  virtual ~ExecSystem() = default;
  // This process's environment as "NAME=value" entries, in order.
  virtual std::vector<std::string> Environment() = 0;
  virtual bool StdinIsTerminal() = 0;
  // A regular file (after links) that this process may execute.
  virtual bool IsExecutableFile(const std::string& path) = 0;
  // Starts the program and waits for it. Its standard error is ours; its standard output is
  // read whole while it runs, so any amount of output is fine. Descriptors other than 0-2 are
  // not passed on. Fails only when the program cannot be started: "fork/exec PATH: reason"
  // (the system's text) or the failing system call and its reason.
  virtual Result<ProcessExit> Run(const ProcessSpec& spec) = 0;
};

// The process's real system; lives until the process ends.
ExecSystem& RealExecSystem();

// `base` followed by `additions`, where a later entry replaces an earlier one of the same name
// (the text before the first "="); each name keeps the place of its first occurrence.
std::vector<std::string> MergeEnvironment(const std::vector<std::string>& base,
                                          const std::vector<std::string>& additions);

// The value of `name` in "NAME=value" entries (the last one counts), or nullopt.
std::optional<std::string> EnvironmentValue(const std::vector<std::string>& env,
                                            std::string_view name);

// Searches the directories of `path_var` (a "PATH" value, ":"-separated) in order for `name`
// and gives the first candidate that `is_executable` accepts. Only absolute directories take
// part: an empty or relative entry would make the result depend on the working directory.
std::optional<std::string> FindInPath(std::string_view name, std::string_view path_var,
                                      const std::function<bool(const std::string&)>& is_executable);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CREDENTIALS_EXEC_RUNNER_H_
