/*
 * Assembles an HTTP client from the settings in fixed steps that stop at the first error, so the
 * order of the steps decides which of several bad settings is reported. The transport's round
 * tripper is the core of a chain; each decorator takes ownership of the chain so far, so the last
 * one added sees a request first. A configured exec plugin can act as certificate source, receives
 * the transport's close function and wraps the transport directly, beneath the credentials.
 */
#include "cluster/http_transport.h"

#include "cluster/credential_plugin.h"
#include "cluster/credentials/request_decorators.h"
#include "cluster/credentials/token_source.h"
#include "cluster/settings/transport_settings.h"

namespace pr::cluster {
namespace {

// The plugin's certificate, asked only when a server requests one during a handshake.
class PluginCertificateSource : public http::ClientCertificateSource {
 public:
  explicit PluginCertificateSource(std::shared_ptr<CredentialPlugin> plugin)
      : plugin_(std::move(plugin)) {}
  Result<std::optional<http::ClientCertificate>> Current() override {
    return plugin_->ClientCertificateForHandshake();
  }

 private:
  const std::shared_ptr<CredentialPlugin> plugin_;
};

}  // namespace

Result<http::HttpClient> MakeHttpClient(const ClientSettings& settings, System& system) {
  return MakeHttpClientWith(settings, system, http::NewTransport);
}

Result<http::HttpClient> MakeHttpClientWith(const ClientSettings& settings, System& system,
                                            const TransportFactory& make_transport) {
  // 1. Credential plugin and auth provider.
  if (settings.auth_provider) return AuthProviderError(*settings.auth_provider);
  // Stays null without an exec provider; the `if (plugin)` tests further down rely on that.
  std::shared_ptr<CredentialPlugin> plugin;
  if (settings.exec_provider) {
    Result<std::shared_ptr<CredentialPlugin>> setup = SetupCredentialPlugin(settings, system);
    if (!setup.ok()) return setup.error();
    plugin = std::move(*setup);
  }

  // 2. TLS configuration; 3. transport.
  Result<std::optional<http::TlsConfig>> tls = MakeTlsConfig(settings.tls, system);
  if (!tls.ok()) return tls.error();
  http::TransportOptions options = MakeTransportOptions(settings, std::move(*tls), system);
  // The settings' own pair wins (the plugin is then never run); otherwise the plugin's
  // certificate is offered on either transport, so a plugin that hands out certificates also
  // works against a server trusted through the system roots.
  std::shared_ptr<http::ClientCertificateSource> certs;
  // `options` has to be inspected here, before it is moved into the factory.
  if (options.tls && options.tls->client_certificate) {
    certs = options.tls->client_certificate;
  } else if (plugin) {
    certs = std::make_shared<PluginCertificateSource>(plugin);
  }
  http::Transport transport = make_transport(std::move(options), std::move(certs));
  std::unique_ptr<http::RoundTripper> chain = std::move(transport.round_tripper);
  if (plugin) {
    // The closer is handed over before the chain is wrapped, so the plugin has it before a request
    // can pass through.
    plugin->SetConnectionCloser(transport.close_all);
    chain = plugin->Wrap(std::move(chain));
  }

  // 4. Decorators, innermost first; 5. the bearer token.
  bool bearer = !settings.bearer_token.empty() || !settings.bearer_token_file.empty();
  // Reached only after TLS and transport are made, so a TLS error is reported instead of this one.
  // A token file alone already counts as bearer.
  if (bearer && !settings.username.empty()) {
    return Error("username/password or bearer token may be set, but not both");
  }
  if (bearer) {
    std::shared_ptr<TokenSource> tokens;
    if (settings.bearer_token_file.empty()) {
      tokens = std::make_shared<StaticTokenSource>(settings.bearer_token);
    } else {
      auto file = std::make_shared<CachedFileTokenSource>(settings.bearer_token_file,
                                                          settings.bearer_token, system);
      // With a token at hand, making does not prime the source. With only a file, Prime runs now,
      // so an unreadable or blank file fails the making and not the first request.
      if (settings.bearer_token.empty()) {
        if (Result<void> primed = file->Prime(); !primed.ok()) return primed.error();
      }
      tokens = std::move(file);
    }
    chain = NewBearerDecorator(std::move(tokens), std::move(chain));
  } else if (!settings.username.empty()) {
    // Depends on the user name alone: a password without one adds no credentials.
    chain = NewBasicAuthDecorator(settings.username, settings.password, std::move(chain));
  }
  if (!settings.user_agent.empty())
    chain = NewUserAgentDecorator(settings.user_agent, std::move(chain));
  if (!settings.impersonate.empty()) {
    chain = NewImpersonationDecorator(settings.impersonate, std::move(chain));
  }
  return http::HttpClient{std::shared_ptr<http::RoundTripper>(std::move(chain)), settings.timeout};
}

}  // namespace pr::cluster
