#include "cluster/credentials/token_source.h"

#include <fmt/format.h>

#include <mutex>

#include "base/log.h"
#include "base/quote.h"
#include "base/sys.h"

namespace pr::cluster {

std::string TrimSpace(const std::string& text) {
  static constexpr const char* kSpace = " \t\n\v\f\r";
  size_t begin = text.find_first_not_of(kSpace);
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(kSpace);
  return text.substr(begin, end - begin + 1);
}

CachedFileTokenSource::CachedFileTokenSource(std::string path, std::string fallback, Clock& clock,
                                             FileReader reader)
    : path_(std::move(path)),
      fallback_(std::move(fallback)),
      clock_(clock),
      reader_(std::move(reader)) {}

Result<std::string> CachedFileTokenSource::ReadToken() const {
  Result<std::string> content = reader_(path_);
  if (!content.ok()) {
    return Error::Wrap(
        fmt::format("failed to read token file {}: {}", Quote(path_), content.error().text()),
        content.error());
  }
  std::string token = TrimSpace(*content);
  if (token.empty()) return Error(fmt::format("read empty token from file {}", Quote(path_)));
  return token;
}

Result<void> CachedFileTokenSource::Prime() {
  Result<std::string> token = ReadToken();
  if (!token.ok()) return token.error();
  std::unique_lock lock(mu_);
  token_ = std::move(*token);
  expiry_ = clock_.Now() + kValidity;
  return Ok();
}

Result<std::string> CachedFileTokenSource::Token() {
  {
    std::shared_lock lock(mu_);
    if (token_ && clock_.Now() + kLeeway < expiry_) return *token_;
  }
  std::unique_lock lock(mu_);
  // Another caller may have refreshed while this one waited for the lock.
  std::chrono::steady_clock::time_point now = clock_.Now();
  if (token_ && now + kLeeway < expiry_) return *token_;
  Result<std::string> fresh = ReadToken();
  if (fresh.ok()) {
    token_ = *fresh;
    expiry_ = now + kValidity;
    return *token_;
  }
  if (token_) {
    PR_LOG_ERROR_S("Unable to rotate token", {}, &fresh.error());
    return *token_;
  }
  if (fallback_.empty()) return fresh.error();
  return fallback_;
}

}  // namespace pr::cluster
