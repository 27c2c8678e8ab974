#include "cluster/call/request.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "base/path.h"
#include "base/quote.h"
#include "base/strings.h"
#include "base/url.h"
#include "cluster/call/backoff.h"
#include "cluster/call/duration_text.h"
#include "cluster/call/media_type.h"
#include "cluster/call/retry.h"

namespace pr::cluster {
namespace {

// The method as the HTTP client names it in its errors: "Post".
std::string ErrorVerb(std::string_view method) {
  if (method.empty()) return "";
  return std::string(1, method[0]) + LowerAscii(method.substr(1));
}

// Seconds as nanoseconds, saturating: a Retry-After of centuries waits "forever", not negative.
std::chrono::nanoseconds Saturated(std::chrono::seconds seconds) {
  constexpr std::chrono::seconds kMax =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::nanoseconds::max());
  if (seconds >= kMax) return std::chrono::nanoseconds::max();
  return seconds;
}

}  // namespace

std::vector<std::string> PathSegmentProblems(std::string_view name) {
  for (std::string_view bad : {".", ".."}) {
    if (name == bad) return {fmt::format("may not be '{}'", bad)};
  }
  std::vector<std::string> problems;
  for (std::string_view bad : {"/", "%"}) {
    if (name.find(bad) != std::string_view::npos) {
      problems.push_back(fmt::format("may not contain '{}'", bad));
    }
  }
  return problems;
}

Request::Request(const RouteClient& client) : client_(client) {
  headers_.Set("Accept", client.accept_content_types.empty() ? client.content_type + ", */*"
                                                             : client.accept_content_types);
}

void Request::Record(Error error) {
  if (!error_) error_ = std::move(error);
}

Request& Request::Verb(std::string method) {
  method_ = std::move(method);
  return *this;
}

Request& Request::Namespace(std::string_view name_space) {
  if (error_) return *this;
  if (namespace_set_) {
    Record(Error(fmt::format("namespace already set to {}, cannot change to {}", Quote(namespace_),
                             Quote(name_space))));
    return *this;
  }
  if (std::vector<std::string> problems = PathSegmentProblems(name_space); !problems.empty()) {
    Record(Error(fmt::format("invalid namespace {}: {}", Quote(name_space), FormatList(problems))));
    return *this;
  }
  namespace_set_ = true;
  namespace_ = name_space;
  return *this;
}

Request& Request::Resource(std::string_view resource) {
  if (error_) return *this;
  if (!resource_.empty()) {
    Record(Error(fmt::format("resource already set to {}, cannot change to {}", Quote(resource_),
                             Quote(resource))));
    return *this;
  }
  if (std::vector<std::string> problems = PathSegmentProblems(resource); !problems.empty()) {
    Record(Error(fmt::format("invalid resource {}: {}", Quote(resource), FormatList(problems))));
    return *this;
  }
  resource_ = resource;
  return *this;
}

Request& Request::Body(meta::Object& object) {
  if (error_) return *this;
  // The serializer is chosen by the media type alone; parameters of the content type do not
  // take part. A content type that does not parse is looked up as written, and so fails.
  Result<MediaType> media = ParseMediaType(client_.content_type);
  std::string media_type = media.ok() ? media->type : client_.content_type;
  Result<const scheme::SerializerInfo*> entry = client_.serializers->EntryForMediaType(media_type);
  if (!entry.ok()) {
    Record(entry.error());
    return *this;
  }
  Result<std::string> encoded =
      client_.serializers->EncoderForVersion(**entry, client_.group_version).Encode(object);
  if (!encoded.ok()) {
    Record(encoded.error());
    return *this;
  }
  body_ = std::make_shared<const std::string>(std::move(encoded).value());
  headers_.Set("Content-Type", client_.content_type);
  return *this;
}

std::string Request::URL() const {
  std::string path = client_.location.path_prefix;
  if (namespace_set_ && !namespace_.empty()) path = JoinPath({path, "namespaces", namespace_});
  if (!resource_.empty()) path = JoinPath({path, LowerAscii(resource_)});
  Url url = client_.location.base;
  url.path = path;
  url.raw_path.clear();
  url.raw_query.clear();
  if (client_.http.timeout > std::chrono::nanoseconds::zero()) {
    url.raw_query = "timeout=" + QueryEscape(FormatDuration(client_.http.timeout));
  }
  return url.String();
}

Answer Request::Do() {
  if (error_) return FailedAnswer(*error_);
  if (method_ == "POST" && namespace_set_ && namespace_.empty()) {
    return FailedAnswer(Error("an empty namespace may not be set during creation"));
  }

  const std::string url = URL();
  // Error texts show the URL, but never the password a server URL may hold.
  const std::string shown_url = Quote(RedactUrlPassword(url));
  System& system = *client_.system;
  // The HTTP client's time limit bounds the whole call too, repetitions and waits included.
  std::optional<System::MonotonicTime> deadline;
  if (client_.http.timeout > std::chrono::nanoseconds::zero()) {
    deadline = system.MonotonicNow() + client_.http.timeout;
  }
  auto deadline_error = [&] {
    return FailedAnswer(
        Error(fmt::format("{} {}: context deadline exceeded", ErrorVerb(method_), shown_url)));
  };
  auto wait = [&](std::chrono::nanoseconds duration) {
    if (deadline)
      duration = std::min<std::chrono::nanoseconds>(duration, *deadline - system.MonotonicNow());
    system.Sleep(duration);
  };

  std::optional<HostBackoff> backoff;
  if (client_.backoff) backoff.emplace(*client_.backoff, system);
  const std::string backoff_key = client_.location.base.host;
  auto backoff_delay = [&] {
    return backoff ? backoff->Delay(backoff_key) : std::chrono::seconds::zero();
  };

  // The backoff table starts empty, so the first attempt waits only for its token.
  if (client_.rate_limiter) client_.rate_limiter->Accept();
  for (int retries = 0;; ++retries) {
    if (deadline && system.MonotonicNow() >= *deadline) return deadline_error();
    http::HttpRequest request;
    request.method = method_;
    request.url = url;
    request.headers = headers_;
    request.body = body_;
    // An answer that will be sent again is read only in part before its connection goes back.
    request.body_limit = [retries](int status, const http::HttpHeaders& headers) -> size_t {
      if (RepeatWait(retries, status, headers)) return kRepeatedAnswerReadLimit;
      return std::numeric_limits<size_t>::max();
    };

    Result<http::HttpResponse> response = client_.http.round_tripper->RoundTrip(request);
    if (!response.ok()) {
      if (backoff) backoff->Update(backoff_key, 0);
      return FailedAnswer(Error::Wrap(
          fmt::format("{} {}: {}", ErrorVerb(method_), shown_url, response.error().text()),
          response.error()));
    }
    if (backoff) backoff->Update(backoff_key, response->status_code);

    std::optional<std::chrono::seconds> retry_after =
        RepeatWait(retries, response->status_code, response->headers);
    if (!retry_after) {
      return ReadAnswer(std::move(response).value(),
                        AnswerContext{client_.content_type, client_.serializers, method_, resource_,
                                      client_.group_version.group});
    }
    wait(Saturated(std::max<std::chrono::seconds>(*retry_after, backoff_delay())));
    if (client_.rate_limiter) client_.rate_limiter->Accept();
  }
}

}  // namespace pr::cluster
