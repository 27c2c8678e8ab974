// Fakes for testing the create call in memory: a RoundTripper that plays scripted answers and
// records every request, and a fixture that makes a route client over it with a fake system.
#ifndef PUBLISH_ROUTE_CLUSTER_CALL_ROUTE_CLIENT_TEST_UTIL_H_
#define PUBLISH_ROUTE_CLUSTER_CALL_ROUTE_CLIENT_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/scheme/process_scheme.h"
#include "api/scheme/serializer_set.h"
#include "api/types/v1alpha1/register.h"
#include "base/fake_system_test_util.h"
#include "base/log.h"
#include "cluster/call/feature_gates.h"
#include "cluster/route_client.h"
#include "http/message.h"

namespace pr::cluster {

// An answer with the given status, headers and body.
inline http::HttpResponse MakeResponse(int status, std::vector<http::HttpHeader> headers = {},
                                       std::string body = "") {
  http::HttpResponse response;
  response.status_code = status;
  response.protocol = "HTTP/1.1";
  for (http::HttpHeader& h : headers) response.headers.Add(std::move(h.name), std::move(h.value));
  response.body = std::move(body);
  return response;
}

class FakeRoundTripper : public http::RoundTripper {
 public:
  struct Sent {
    http::HttpRequest request;
    System::MonotonicTime time;
    size_t body_limit = 0;  // what the request's body_limit gave for the answer
  };

  // `now` stamps each request (the fake system's clock).
  explicit FakeRoundTripper(std::function<System::MonotonicTime()> now) : now_(std::move(now)) {}

  // Answers in order; when they run out, every further request gets the last one again.
  std::vector<Result<http::HttpResponse>> answers;
  std::vector<Sent> sent;

  Result<http::HttpResponse> RoundTrip(const http::HttpRequest& request) override {
    if (answers.empty()) return Error("no answer scripted");
    Result<http::HttpResponse> answer = answers[std::min(sent.size(), answers.size() - 1)];
    size_t limit = 0;
    if (answer.ok() && request.body_limit) {
      limit = request.body_limit(answer->status_code, answer->headers);
      if (answer->body.size() > limit) answer->body.resize(limit);
    }
    sent.push_back({request, now_(), limit});
    return answer;
  }

 private:
  std::function<System::MonotonicTime()> now_;
};

// The process-wide scheme with the route types, and a serializer set over it.
inline std::shared_ptr<const scheme::SerializerSet> RouteSerializers() {
  static std::shared_ptr<const scheme::SerializerSet> set = [] {
    Result<void> added = v1alpha1::AddToScheme(scheme::ProcessScheme());
    EXPECT_TRUE(added.ok());
    return scheme::SerializerSet::New(scheme::ProcessScheme());
  }();
  return set;
}

// Route client settings as the run makes them, for an http server.
inline ClientSettings RouteClientSettings(std::string host = "http://127.0.0.1:8080") {
  ClientSettings settings;
  settings.host = std::move(host);
  settings.api_path = "/apis";
  settings.content.group_version = {"traefik.io", "v1alpha1"};
  settings.content.serializers = RouteSerializers();
  return settings;
}

// Collects log lines while alive.
class CapturedLog {
 public:
  CapturedLog() {
    SetLogSinkForTesting([this](std::string_view line) { lines.emplace_back(line); });
  }
  ~CapturedLog() { SetLogSinkForTesting(nullptr); }
  // Each line from the message on (after "] ").
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const std::string& line : lines) out.push_back(line.substr(line.find("] ") + 2));
    return out;
  }
  std::vector<std::string> lines;
};

class RouteClientFixture : public ::testing::Test {
 protected:
  // Makes the client over the fake transport, in a fresh fake system (a process of its own, so
  // its switches are read anew) whose environment is `env` and whose KUBE_FEATURE_ variables
  // turn on the CBOR switches of `cbor`. Earlier systems stay alive with the fixture.
  RouteClient MakeClient(const ClientSettings& settings = RouteClientSettings(),
                         std::map<std::string, std::string> env = {}, CborSwitches cbor = {},
                         std::chrono::nanoseconds timeout = {}) {
    FakeSystem* previous = system_;
    system_ = systems_.emplace_back(std::make_unique<FakeSystem>()).get();
    system_->monotonic_now = previous->monotonic_now;
    for (const auto& [name, value] : env) system_->SetEnv(name, value);
    if (cbor.allow) system_->SetEnv("KUBE_FEATURE_ClientsAllowCBOR", "true");
    if (cbor.prefer) system_->SetEnv("KUBE_FEATURE_ClientsPreferCBOR", "true");
    Result<RouteClient> client =
        MakeRouteClientWith(settings, *system_, http::HttpClient{transport_, timeout});
    EXPECT_TRUE(client.ok()) << client.error().text();
    return std::move(client).value();
  }

  // A transport stamped with the current system's clock.
  std::shared_ptr<FakeRoundTripper> NewTransport() {
    return std::make_shared<FakeRoundTripper>([this] { return system_->MonotonicNow(); });
  }

  std::vector<std::unique_ptr<FakeSystem>> systems_;
  FakeSystem* system_ = systems_.emplace_back(std::make_unique<FakeSystem>()).get();
  std::shared_ptr<FakeRoundTripper> transport_ = NewTransport();
};

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CALL_ROUTE_CLIENT_TEST_UTIL_H_
