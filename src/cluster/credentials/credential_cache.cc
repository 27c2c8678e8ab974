/*
 * Runs a credential plugin on demand and keeps its last successful answer for later requests.
 * GetCredentials and RefreshAfterRefusal decide under mu_ whether a run is needed and hand over to
 * RunOrJoin, which lets one thread execute RunPlugin with the lock released while others wait for
 * the outcome. RunPlugin settles the interactive mode, finds the program, builds its arguments and
 * environment, runs it and decodes the output. A failed run is reported to its callers but leaves
 * the cached credentials as they were.
 */
#include "cluster/credentials/credential_cache.h"

#include <utility>

#include "base/quote.h"
#include "cluster/credentials/exec_cert.h"
#include "cluster/credentials/exec_environment.h"

namespace pr::cluster {
namespace {

// Each cache counts for itself: the eleventh not-found error inside one hour carries only its
// first line.
constexpr int kHintsPerWindow = 10;
constexpr auto kHintWindow = std::chrono::hours(1);

constexpr char kNotInstalledHelp[] =
    "\n\n"
    "The kubeconfig's user gets its credentials from a credential plugin that does not seem to "
    "be installed here.\n"
    "\n"
    "Credential plugins are covered in the Kubernetes authentication documentation:\n"
    "https://kubernetes.io/docs/reference/access-authn-authz/authentication/";

}  // namespace

bool HintLimiter::Allow(std::chrono::system_clock::time_point now) {
  if (!window_start_ || now - *window_start_ >= window_) {
    window_start_ = now;
    count_ = 0;
  }
  if (count_ >= limit_) return false;
  ++count_;
  return true;
}

CredentialCache::CredentialCache(ExecProvider provider, std::optional<ExecCluster> cluster,
                                 System& system)
    : provider_(std::move(provider)),
      cluster_(std::move(cluster)),
      system_(system),
      hint_limiter_(kHintsPerWindow, kHintWindow) {}

bool CredentialCache::ValidLocked() const {
  return cached_ != nullptr && (!cached_->expiry || system_.WallNow() < *cached_->expiry);
}

Result<std::shared_ptr<const ExecCredentials>> CredentialCache::GetCredentials() {
  std::unique_lock lock(mu_);
  // While a run is in progress even unexpired credentials are passed over, since a run starts only
  // when they expired, were refused or do not exist yet.
  if (!running_ && ValidLocked()) return cached_;
  return RunOrJoin(lock);
}

Result<void> CredentialCache::RefreshAfterRefusal(const ExecCredentials& used) {
  std::unique_lock lock(mu_);
  // A run in progress replaces the refused credentials anyway: wait for it instead of
  // starting another.
  if (!running_ && (cached_ == nullptr || !cached_->SameAs(used))) return Ok();
  CredentialsResult outcome = RunOrJoin(lock);
  if (!outcome.ok()) return outcome.error();
  return Ok();
}

int CredentialCache::AddConnectionCloser(std::function<void()> close_all) {
  std::lock_guard lock(mu_);
  // Ids come from a counter that only grows, so removing an old id cannot hit a closer added
  // later.
  int id = next_closer_id_++;
  closers_.emplace(id, std::move(close_all));
  return id;
}

void CredentialCache::RemoveConnectionCloser(int id) {
  std::lock_guard lock(mu_);
  closers_.erase(id);
}

int CredentialCache::waiting_callers() {
  std::lock_guard lock(mu_);
  return waiting_;
}

CredentialCache::CredentialsResult CredentialCache::RunOrJoin(std::unique_lock<std::mutex>& lock) {
  if (running_) {
    // The wait is on the counter and not on running_, because another run may start before this
    // thread gets the lock back; running_ would then be true again although the awaited run is
    // over.
    uint64_t seen = runs_finished_;
    ++waiting_;
    run_done_.wait(lock, [&] { return runs_finished_ != seen; });
    --waiting_;
    return *last_outcome_;
  }
  running_ = true;
  lock.unlock();
  CredentialsResult outcome = RunPlugin();
  lock.lock();

  std::vector<std::function<void()>> to_close;
  if (outcome.ok()) {
    // Connections made with the old certificate would keep presenting it; a first run has no
    // old one, and no connection was made with a plugin certificate yet.
    if (cached_ != nullptr && cached_->certificate_der != outcome.value()->certificate_der) {
      // Copies are collected because the closers run without the lock; one that called
      // AddConnectionCloser or RemoveConnectionCloser would otherwise deadlock on mu_.
      for (const auto& [id, closer] : closers_) to_close.push_back(closer);
    }
    cached_ = outcome.value();
  }
  running_ = false;
  ++runs_finished_;
  last_outcome_ = outcome;
  // Waiters are woken before the closers run, so they need not wait for connections to be closed.
  run_done_.notify_all();

  if (!to_close.empty()) {
    lock.unlock();
    for (const auto& close_all : to_close) close_all();
    lock.lock();
  }
  return outcome;
}

Result<bool> CredentialCache::Interactive() {
  const std::string& mode = provider_.interactive_mode;
  if (mode == "Never") return false;
  if (mode == "IfAvailable") return system_.StdinIsTerminal();
  if (mode == "Always") {
    if (!system_.StdinIsTerminal()) return Error("standard input is not a terminal");
    return true;
  }
  return Error("unknown interactiveMode: " + Quote(mode));
}

Error CredentialCache::NotFoundError() {
  std::string text = "exec: executable " + provider_.command + " not found";
  if (hint_limiter_.Allow(system_.WallNow())) {
    text += kNotInstalledHelp;
    if (!provider_.install_hint.empty()) text += "\n\n" + provider_.install_hint;
  }
  return Error(std::move(text));
}

CredentialCache::CredentialsResult CredentialCache::RunPlugin() {
  Result<bool> interactive = Interactive();
  if (!interactive.ok()) {
    return Error::Wrap("exec plugin cannot support interactive mode: " + interactive.error().text(),
                       interactive.error());
  }
  Result<std::string> input = EncodeExecCredential(provider_.api_version, *interactive, cluster_);
  if (!input.ok()) return input.error();

  std::vector<std::string> own_env = system_.Environment();
  std::string path = provider_.command;
  // The search uses the PATH of this process; a PATH item in the entry's own env reaches the
  // plugin but does not change where it is looked up.
  if (path.find('/') == std::string::npos) {
    std::optional<std::string> found =
        FindInPath(path, EnvironmentValue(own_env, "PATH").value_or(""),
                   [this](const std::string& p) { return system_.IsExecutableFile(p); });
    if (!found) return NotFoundError();
    path = std::move(*found);
  }

  std::vector<std::string> additions;
  for (const ExecEnvVar& v : provider_.env) additions.push_back(v.name + "=" + v.value);
  // Added last because the later of two additions with the same name wins, so an item of this name
  // in the provider's env cannot displace the input.
  additions.push_back(std::string(kExecInfoEnv) + "=" + *input);

  ProcessSpec spec;
  spec.path = std::move(path);
  // argv[0] stays the command as configured even after a PATH search: "plugin" found as
  // /usr/bin/plugin still sees "plugin" here.
  spec.argv.push_back(provider_.command);
  spec.argv.insert(spec.argv.end(), provider_.args.begin(), provider_.args.end());
  spec.env = MergeEnvironment(own_env, additions);
  spec.pass_stdin = *interactive;

  Result<ProcessExit> exit = system_.Run(spec);
  if (!exit.ok()) return Error::Wrap("exec: " + exit.error().text(), exit.error());
  if (exit->exit_code != 0) {
    return Error("exec: executable " + provider_.command + " failed with exit code " +
                 std::to_string(exit->exit_code));
  }

  Result<ExecCredentialStatus> status = DecodeExecCredential(provider_.api_version, exit->output);
  if (!status.ok()) return status.error();

  auto creds = std::make_shared<ExecCredentials>();
  creds->token = std::move(status->token);
  creds->expiry = status->expiration;
  // Without certificate data, certificate and certificate_der both stay empty, so going from a
  // certificate to a token alone counts as a change in RunOrJoin.
  if (!status->client_certificate_data.empty()) {
    Result<std::vector<std::string>> chain =
        ParseClientCertificatePair(status->client_certificate_data, status->client_key_data);
    if (!chain.ok()) return chain.error();
    creds->certificate_der = std::move(*chain);
    creds->certificate = http::ClientCertificate{std::move(status->client_certificate_data),
                                                 std::move(status->client_key_data)};
  }
  return std::shared_ptr<const ExecCredentials>(std::move(creds));
}

}  // namespace pr::cluster
