#include "cluster/credentials/exec_environment.h"

#include <map>

namespace pr::cluster {
namespace {

std::string_view NameOf(std::string_view entry) {
  size_t eq = entry.find('=');
  return eq == std::string_view::npos ? entry : entry.substr(0, eq);
}

}  // namespace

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
