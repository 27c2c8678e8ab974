/*
 * Wraps one RoundTripper in another that adds impersonation, user agent or credential headers on
 * the way in. Impersonation has a class of its own because it sets several headers; the other
 * three share one class and differ in the header name and the function that supplies the value.
 * Each decorator owns the next one inward, so destroying the outermost releases the chain. The
 * inner answer or error comes back unchanged.
 */
#include "cluster/credentials/request_decorators.h"

#include <fmt/format.h>

#include "base/base64.h"
#include "base/strings.h"

namespace pr::cluster {
namespace {

class ImpersonationDecorator : public http::RoundTripper {
 public:
  ImpersonationDecorator(Impersonation impersonate, std::unique_ptr<http::RoundTripper> inner)
      : impersonate_(std::move(impersonate)), inner_(std::move(inner)) {}

  Result<http::HttpResponse> RoundTrip(const http::HttpRequest& request) override {
    // This one header decides for the whole set: a caller that names its own user gets none of the
    // configured uid, groups or extras, which would belong to another identity.
    if (request.headers.Has("Impersonate-User")) return inner_->RoundTrip(request);
    http::HttpRequest copy = request;
    copy.headers.Set("Impersonate-User", impersonate_.user_name);
    if (!impersonate_.uid.empty()) copy.headers.Set("Impersonate-Uid", impersonate_.uid);
    for (const std::string& group : impersonate_.groups)
      copy.headers.Add("Impersonate-Group", group);
    for (const auto& [key, values] : impersonate_.extra) {
      // The key becomes part of a header name, so bytes not allowed there are escaped first. A key
      // with two values repeats the name, and a key with no values adds nothing.
      std::string name = "Impersonate-Extra-" + EscapeExtraKey(key);
      for (const std::string& value : values) copy.headers.Add(name, value);
    }
    return inner_->RoundTrip(copy);
  }

 private:
  const Impersonation impersonate_;
  const std::unique_ptr<http::RoundTripper> inner_;
};

// Sets one header unless the request already has it; the value comes from `value` at send time.
class HeaderDecorator : public http::RoundTripper {
 public:
  using ValueFn = std::function<Result<std::string>()>;
  HeaderDecorator(std::string name, ValueFn value, std::unique_ptr<http::RoundTripper> inner)
      : name_(std::move(name)), value_(std::move(value)), inner_(std::move(inner)) {}

  Result<http::HttpResponse> RoundTrip(const http::HttpRequest& request) override {
    if (request.headers.Has(name_)) return inner_->RoundTrip(request);
    // Asked for only after the check above, so a request with its own header neither waits for a
    // token source nor fails because of it. On an error the inner transport is not called.
    Result<std::string> value = value_();
    if (!value.ok()) return value.error();
    http::HttpRequest copy = request;
    copy.headers.Set(name_, std::move(*value));
    return inner_->RoundTrip(copy);
  }

 private:
  const std::string name_;
  const ValueFn value_;
  const std::unique_ptr<http::RoundTripper> inner_;
};

}  // namespace

std::string EscapeExtraKey(std::string_view key) {
  std::string out;
  // Unsigned, so that a byte such as 0xC3 is formatted as "%C3" and not as a negative number.
  for (unsigned char c : key) {
    // "%" is a token character but must be escaped as well: otherwise the keys "a b" and "a%20b"
    // would both come out as "a%20b".
    if (IsHttpTokenChar(c) && c != '%') {
      out.push_back(static_cast<char>(c));
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

std::unique_ptr<http::RoundTripper> NewImpersonationDecorator(
    Impersonation impersonate, std::unique_ptr<http::RoundTripper> inner) {
  return std::make_unique<ImpersonationDecorator>(std::move(impersonate), std::move(inner));
}

std::unique_ptr<http::RoundTripper> NewUserAgentDecorator(
    std::string user_agent, std::unique_ptr<http::RoundTripper> inner) {
  return std::make_unique<HeaderDecorator>(
      "User-Agent", [agent = std::move(user_agent)]() -> Result<std::string> { return agent; },
      std::move(inner));
}

std::unique_ptr<http::RoundTripper> NewBearerDecorator(std::shared_ptr<TokenSource> tokens,
                                                       std::unique_ptr<http::RoundTripper> inner) {
  // The function shares ownership of the token source and asks it at send time, so a rotated token
  // is used without building a new decorator.
  return std::make_unique<HeaderDecorator>(
      "Authorization",
      [tokens = std::move(tokens)]() -> Result<std::string> {
        Result<std::string> token = tokens->Token();
        if (!token.ok()) return token.error();
        return "Bearer " + *token;
      },
      std::move(inner));
}

std::unique_ptr<http::RoundTripper> NewBasicAuthDecorator(
    std::string username, std::string password, std::unique_ptr<http::RoundTripper> inner) {
  // Encoded once, since the credentials are fixed. The first colon ends the user name, so a
  // password such as "p:w" may contain colons.
  std::string value = "Basic " + Base64Encode(username + ":" + password);
  return std::make_unique<HeaderDecorator>(
      "Authorization", [value = std::move(value)]() -> Result<std::string> { return value; },
      std::move(inner));
}

}  // namespace pr::cluster
