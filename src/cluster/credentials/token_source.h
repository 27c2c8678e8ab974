// The bearer token that the credentials decorator sends: fixed, or read from a token file and
// cached.
//
// The file's content, white space at both ends removed, is kept for 60 s and read again once
// less than 10 s of that remain, so at most every 50 s. A failed re-read keeps sending the last
// good token and writes the error log line "Unable to rotate token" with the error; before any
// read has succeeded the fallback token is sent. The file and the clock are the System's, so
// the cache is tested without sleeping or touching files.
#ifndef PUBLISH_ROUTE_CLUSTER_CREDENTIALS_TOKEN_SOURCE_H_
#define PUBLISH_ROUTE_CLUSTER_CREDENTIALS_TOKEN_SOURCE_H_

#include <chrono>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

#include "base/error.h"
#include "base/system.h"

namespace pr::cluster {

class TokenSource {
 public:
  virtual ~TokenSource() = default;
  // The token to send now. Fails only when there is no token to send at all.
  virtual Result<std::string> Token() = 0;
};

class StaticTokenSource : public TokenSource {
 public:
  explicit StaticTokenSource(std::string token) : token_(std::move(token)) {}
  Result<std::string> Token() override { return token_; }

 private:
  std::string token_;
};

class CachedFileTokenSource : public TokenSource {
 public:
  static constexpr std::chrono::seconds kValidity{60};
  static constexpr std::chrono::seconds kLeeway{10};

  // `fallback` is sent while no read has succeeded (the settings' own token); when it is empty
  // as well, Token fails with the read error. `system` must outlive the source.
  CachedFileTokenSource(std::string path, std::string fallback, System& system);

  // Reads the file now and caches it: the making-time read. Fails with "failed to read token
  // file %q: %v" or "read empty token from file %q".
  Result<void> Prime();

  Result<std::string> Token() override;

 private:
  Result<std::string> ReadToken() const;

  const std::string path_;
  const std::string fallback_;
  System& system_;
  std::shared_mutex mu_;
  std::optional<std::string> token_;  // guarded by mu_
  System::MonotonicTime expiry_;
};

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CREDENTIALS_TOKEN_SOURCE_H_
