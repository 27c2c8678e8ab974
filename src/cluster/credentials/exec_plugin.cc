#include "cluster/credentials/exec_plugin.h"

#include <utility>

#include "base/log.h"
#include "base/quote.h"

namespace pr::cluster {
namespace {

// The innermost decorator: the plugin's token on requests without credentials of their own,
// and a fresh plugin run when the server refuses the credentials.
class PluginRoundTripper : public http::RoundTripper {
 public:
  PluginRoundTripper(std::unique_ptr<http::RoundTripper> inner,
                     std::shared_ptr<CredentialCache> state)
      : inner_(std::move(inner)), state_(std::move(state)) {}

  Result<http::HttpResponse> RoundTrip(const http::HttpRequest& request) override {
    const std::string* auth = request.headers.Get("Authorization");
    if (auth != nullptr && !auth->empty()) return inner_->RoundTrip(request);

    Result<std::shared_ptr<const ExecCredentials>> creds = state_->GetCredentials();
    if (!creds.ok()) {
      return Error::Wrap("getting credentials: " + creds.error().text(), creds.error());
    }
    const http::HttpRequest* to_send = &request;
    http::HttpRequest with_token;
    if (!(*creds)->token.empty()) {
      with_token = request;
      with_token.headers.Set("Authorization", "Bearer " + (*creds)->token);
      to_send = &with_token;
    }
    Result<http::HttpResponse> response = inner_->RoundTrip(*to_send);
    if (response.ok() && response->status_code == 401) {
      Result<void> refreshed = state_->RefreshAfterRefusal(**creds);
      if (!refreshed.ok()) PR_LOG_ERROR("refreshing credentials: " + refreshed.error().text());
    }
    return response;
  }

 private:
  std::unique_ptr<http::RoundTripper> inner_;
  std::shared_ptr<CredentialCache> state_;
};

// The plugin as one HTTP client sees it; the state behind it may serve other clients too.
class ExecCredentialPlugin : public CredentialPlugin {
 public:
  explicit ExecCredentialPlugin(std::shared_ptr<CredentialCache> state)
      : state_(std::move(state)) {}
  ~ExecCredentialPlugin() override {
    if (closer_id_) state_->RemoveConnectionCloser(*closer_id_);
  }

  std::unique_ptr<http::RoundTripper> Wrap(std::unique_ptr<http::RoundTripper> transport) override {
    return std::make_unique<PluginRoundTripper>(std::move(transport), state_);
  }

  Result<std::optional<http::ClientCertificate>> ClientCertificateForHandshake() override {
    Result<std::shared_ptr<const ExecCredentials>> creds = state_->GetCredentials();
    if (!creds.ok()) return creds.error();
    return (*creds)->certificate;
  }

  void SetConnectionCloser(std::function<void()> close_all) override {
    if (closer_id_) state_->RemoveConnectionCloser(*closer_id_);
    closer_id_ = state_->AddConnectionCloser(std::move(close_all));
  }

 private:
  std::shared_ptr<CredentialCache> state_;
  std::optional<int> closer_id_;
};

}  // namespace

Result<ExecCluster> MakeExecCluster(const ClientSettings& settings, System& system) {
  ExecCluster c;
  c.server = settings.host;
  c.tls_server_name = settings.tls.server_name;
  c.insecure_skip_tls_verify = settings.tls.insecure;
  if (!settings.tls.ca_data.empty()) {
    c.certificate_authority_data = settings.tls.ca_data;
  } else if (!settings.tls.ca_file.empty()) {
    Result<std::string> ca = system.ReadFile(settings.tls.ca_file, kReadLimit);
    if (!ca.ok()) {
      return Error::Wrap("failed to load CA bundle for execProvider: " + ca.error().text(),
                         ca.error());
    }
    c.certificate_authority_data = std::move(*ca);
  }
  // The settings name at most one proxy, used for every request, so it is the proxy for a
  // request to the host as well.
  c.proxy_url = settings.proxy_url;
  c.disable_compression = settings.disable_compression;
  if (settings.exec_provider) c.config = settings.exec_provider->config;
  return c;
}

bool HasOwnCredentials(const ClientSettings& s) {
  bool cert = !s.tls.cert_file.empty() || !s.tls.cert_data.empty();
  bool key = !s.tls.key_file.empty() || !s.tls.key_data.empty();
  return !s.bearer_token.empty() || !s.bearer_token_file.empty() || !s.username.empty() ||
         (cert && key);
}

ExecPluginRegistry::ExecPluginRegistry(System& system) : system_(system) {}

std::shared_ptr<CredentialCache> ExecPluginRegistry::StateFor(
    const ExecProvider& provider, const std::optional<ExecCluster>& cluster) {
  std::lock_guard lock(mu_);
  for (const Entry& e : entries_) {
    if (e.provider == provider && e.cluster == cluster) return e.state;
  }
  auto state = std::make_shared<CredentialCache>(provider, cluster, system_);
  entries_.push_back({provider, cluster, state});
  return state;
}

Result<std::shared_ptr<CredentialPlugin>> ExecPluginRegistry::Setup(
    const ClientSettings& settings) {
  if (!settings.exec_provider) return std::shared_ptr<CredentialPlugin>();
  const ExecProvider& provider = *settings.exec_provider;
  if (provider.api_version != kExecApiVersionV1 && provider.api_version != kExecApiVersionV1Beta1) {
    return Error("exec plugin: invalid apiVersion " + Quote(provider.api_version));
  }
  std::optional<ExecCluster> cluster;
  if (provider.provide_cluster_info) {
    Result<ExecCluster> made = MakeExecCluster(settings, system_);
    if (!made.ok()) return made.error();
    cluster = std::move(*made);
  }
  std::shared_ptr<CredentialCache> state = StateFor(provider, cluster);
  if (HasOwnCredentials(settings)) return std::shared_ptr<CredentialPlugin>();
  return std::shared_ptr<CredentialPlugin>(std::make_shared<ExecCredentialPlugin>(state));
}

}  // namespace pr::cluster
