// The credential plugin of a kubeconfig user's `exec` entry, and the auth-provider refusal.
//
// SetupCredentialPlugin runs while the HTTP client is made; the plugin itself runs when the
// first request needs credentials. Plugin state (cached credentials) is shared by settings that
// name the same exec entry and cluster description within one System (the process), and
// guarded by a lock.
#ifndef PUBLISH_ROUTE_CLUSTER_CREDENTIAL_PLUGIN_H_
#define PUBLISH_ROUTE_CLUSTER_CREDENTIAL_PLUGIN_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/system.h"
#include "cluster/client_settings.h"
#include "http/client_certificate.h"
#include "http/message.h"

namespace pr::cluster {

class CredentialPlugin {
 public:
  virtual ~CredentialPlugin() = default;
  // The innermost decorator: adds "Authorization: Bearer" from the plugin unless the request
  // carries one, and reruns the plugin after a 401 made with the cached credentials.
  virtual std::unique_ptr<http::RoundTripper> Wrap(
      std::unique_ptr<http::RoundTripper> transport) = 0;
  // The certificate to present when the server asks for one during the TLS handshake.
  virtual Result<std::optional<http::ClientCertificate>> ClientCertificateForHandshake() = 0;
  // Called by the transport so the plugin can close connections made with an old certificate.
  virtual void SetConnectionCloser(std::function<void()> close_all) = 0;
};

// Sets up the plugin for settings that carry an exec provider. Gives nullptr when the settings
// carry none, or when their own credentials mean the plugin is never run (it is still checked).
// The plugin runs its program, reads the CA file and holds expiry times through `system`,
// which must outlive it.
Result<std::shared_ptr<CredentialPlugin>> SetupCredentialPlugin(const ClientSettings& settings,
                                                                System& system);

// Refuses an auth provider: "no Auth Provider found for name %q".
Error AuthProviderError(const AuthProvider& provider);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CREDENTIAL_PLUGIN_H_
