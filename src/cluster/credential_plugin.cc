#include "cluster/credential_plugin.h"

#include "base/quote.h"
#include "cluster/credentials/exec_plugin.h"

namespace pr::cluster {

Result<std::shared_ptr<CredentialPlugin>> SetupCredentialPlugin(const ClientSettings& settings,
                                                                System& system) {
  // Plugin states live as long as the system (the process), like the HTTP clients they serve.
  ExecPluginRegistry& registry = system.Shared<ExecPluginRegistry>(
      [&] { return std::make_unique<ExecPluginRegistry>(system); });
  return registry.Setup(settings);
}

Error AuthProviderError(const AuthProvider& provider) {
  return Error("no Auth Provider found for name " + Quote(provider.name));
}

}  // namespace pr::cluster
