/*
 * Reads a bearer token from a file and caches it with an expiry on the monotonic clock. Token
 * looks at the cache under a shared lock, so callers do not block one another while it is fresh,
 * and refreshes it under the exclusive one.
 */
#include "cluster/credentials/token_source.h"

#include <fmt/format.h>

#include <mutex>

#include "base/log.h"
#include "base/quote.h"
#include "base/strings.h"

namespace pr::cluster {

CachedFileTokenSource::CachedFileTokenSource(std::string path, std::string fallback, System& system)
    : path_(std::move(path)), fallback_(std::move(fallback)), system_(system) {}

Result<std::string> CachedFileTokenSource::ReadToken() const {
  Result<std::string> content = system_.ReadFile(path_, kReadLimit);
  if (!content.ok()) {
    return Error::Wrap(
        fmt::format("failed to read token file {}: {}", Quote(path_), content.error().text()),
        content.error());
  }
  std::string token(Trim(*content, kAsciiSpace));
  if (token.empty()) return Error(fmt::format("read empty token from file {}", Quote(path_)));
  return token;
}

Result<void> CachedFileTokenSource::Prime() {
  Result<std::string> token = ReadToken();
  if (!token.ok()) return token.error();
  std::unique_lock lock(mu_);
  token_ = std::move(*token);
  expiry_ = system_.MonotonicNow() + kValidity;
  return Ok();
}

Result<std::string> CachedFileTokenSource::Token() {
  {
    std::shared_lock lock(mu_);
    // At 49 s after a read, 49 + 10 < 60 holds; at 50 s it no longer does.
    if (token_ && system_.MonotonicNow() + kLeeway < expiry_) return *token_;
  }
  std::unique_lock lock(mu_);
  // Another caller may have refreshed while this one waited for the lock.
  System::MonotonicTime now = system_.MonotonicNow();
  if (token_ && now + kLeeway < expiry_) return *token_;
  Result<std::string> fresh = ReadToken();
  if (fresh.ok()) {
    token_ = *fresh;
    expiry_ = now + kValidity;
    return *token_;
  }
  // The expiry is left as it was, so the next call tries the file again.
  if (token_) {
    PR_LOG_ERROR_S("Unable to rotate token", {}, &fresh.error());
    return *token_;
  }
  if (fallback_.empty()) return fresh.error();
  // Not stored in token_, so a later successful read takes over.
  return fallback_;
}

}  // namespace pr::cluster
