#include "cluster/settings/kubeconfig.h"

#include <cerrno>
#include <deque>
#include <string>

#include "base/path.h"
#include "base/system.h"
#include "cluster/settings/kubeconfig_decode.h"

namespace pr::cluster {
namespace {

template <class T>
const Named<T>* FindNamed(const std::deque<Named<T>>& list, const std::string& name) {
  for (const auto& item : list) {
    if (item.name == name) return &item;
  }
  return nullptr;
}

Error LoadError(const std::string& path, const Error& cause) {
  return Error::Wrap("error loading config file \"" + path + "\": " + cause.text(), cause);
}

// A reference is relative when it is not empty and does not start at the root; only then is it
// joined to the base directory (which also cleans it). Absolute references stay as written.
void Resolve(const std::string& base, std::string& ref) {
  if (!ref.empty() && ref[0] != '/') ref = JoinPath({base, ref});
}

// The absolute directory of the kubeconfig file, against the working directory if need be.
Result<std::string> BaseDirectory(const std::string& path, System& system) {
  auto dir = system.AbsolutePath(DirName(path));
  if (!dir.ok()) {
    return Error::Wrap(
        "could not determine the absolute path of config file " + path + ": " + dir.error().text(),
        dir.error());
  }
  return dir;
}

// The document in the file at `path`. The file's bytes are gone once it returns: a large file
// and its records are held together no longer than the decoding needs.
Result<Kubeconfig> ReadDocument(const std::string& path, System& system) {
  auto bytes = system.ReadFile(path, kKubeconfigReadLimit);
  if (!bytes.ok()) return LoadError(path, bytes.error());
  auto config = DecodeKubeconfig(*bytes, KeepData::kSelected);  // zero bytes: empty document
  if (!config.ok()) return LoadError(path, config.error());
  return config;
}

}  // namespace

SelectedEntries FindSelectedEntries(const Kubeconfig& config) {
  SelectedEntries selected;
  selected.context = FindNamed(config.contexts, config.current_context);
  const KubeconfigContext none;
  const KubeconfigContext& context = selected.context ? selected.context->entry : none;
  selected.user = FindNamed(config.users, context.user);
  selected.cluster = FindNamed(config.clusters, context.cluster);
  return selected;
}

Result<void> ResolveLocalPaths(const std::string& path, System& system, Kubeconfig& config) {
  if (config.clusters.empty() && config.users.empty()) return Ok();
  auto base = BaseDirectory(path, system);
  if (!base.ok()) return base.error();
  for (auto& c : config.clusters) Resolve(*base, c.entry.certificate_authority);
  for (auto& u : config.users) {
    Resolve(*base, u.entry.client_certificate);
    Resolve(*base, u.entry.client_key);
    Resolve(*base, u.entry.token_file);
    // A bare command name is looked up in PATH when the plugin runs; only a path is resolved.
    if (u.entry.exec && u.entry.exec->command.find('/') != std::string::npos) {
      Resolve(*base, u.entry.exec->command);
    }
  }
  return Ok();
}

Result<Kubeconfig> LoadKubeconfigFile(const std::string& path, System& system) {
  // Only a path that does not exist is reported by the status query itself; every other
  // problem shows up, with its own text, when the file is read.
  if (auto status = system.Stat(path); !status.ok()) {
    const auto* file_error = status.error().Find<FileError>();
    if (file_error != nullptr && file_error->errnum == ENOENT) return status.error();
  }
  auto read = ReadDocument(path, system);
  if (!read.ok()) return read.error();
  Kubeconfig& config = *read;
  for (auto& c : config.clusters) c.entry.location_of_origin = path;
  for (auto& u : config.users) u.entry.location_of_origin = path;
  for (auto& c : config.contexts) c.entry.location_of_origin = path;
  if (auto r = ResolveLocalPaths(path, system, config); !r.ok()) return r.error();
  return read;
}

}  // namespace pr::cluster
