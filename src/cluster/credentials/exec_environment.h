// The environment and program path of a credential plugin run: the environment merge and the
// "PATH" search that the credential cache builds a run's ProcessSpec with.
#ifndef PUBLISH_ROUTE_CLUSTER_CREDENTIALS_EXEC_ENVIRONMENT_H_
#define PUBLISH_ROUTE_CLUSTER_CREDENTIALS_EXEC_ENVIRONMENT_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pr::cluster {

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

#endif  // PUBLISH_ROUTE_CLUSTER_CREDENTIALS_EXEC_ENVIRONMENT_H_
