#include "cluster/credential_plugin.h"

#include <chrono>

#include "base/quote.h"
#include "cluster/credentials/exec_plugin.h"

namespace pr::cluster {

Result<std::shared_ptr<CredentialPlugin>> SetupCredentialPlugin(const ClientSettings& settings) {
  // Plugin states live as long as the process, like the HTTP clients they serve.
  static ExecPluginRegistry* registry =
      new ExecPluginRegistry(RealExecSystem(), [] { return std::chrono::system_clock::now(); });
  return registry->Setup(settings);
}

Error AuthProviderError(const AuthProvider& provider) {
  return Error("no Auth Provider found for name " + Quote(provider.name));
}

}  // namespace pr::cluster
