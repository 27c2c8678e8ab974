#include "cluster/call/request.h"

#include <gtest/gtest.h>

#include "cluster/call/route_client_test_util.h"
#include "published_route.h"

namespace pr::cluster {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class RequestTest : public RouteClientFixture {
 protected:
  // The create call as the run makes it.
  Answer Create(const RouteClient& client) {
    std::unique_ptr<v1alpha1::IngressRoute> route = BuildPublishedRoute();
    return Request(client)
        .Verb("POST")
        .Namespace("default")
        .Resource("IngressRoutes")
        .Body(*route)
        .Do();
  }
  static std::string ErrorOf(const Answer& answer) {
    return answer.error ? answer.error->text() : "(no error)";
  }
  // The gaps between the attempts' times, in milliseconds.
  std::vector<int64_t> Gaps() const {
    std::vector<int64_t> gaps;
    for (size_t i = 1; i < transport_->sent.size(); ++i) {
      gaps.push_back(std::chrono::duration_cast<milliseconds>(transport_->sent[i].time -
                                                              transport_->sent[i - 1].time)
                         .count());
    }
    return gaps;
  }
};

TEST(PathSegmentTest, Problems) {
  struct Case {
    const char* name;
    std::vector<std::string> want;
  } cases[] = {
      {"default", {}},
      {"", {}},
      {"...", {}},
      {".", {"may not be '.'"}},
      {"..", {"may not be '..'"}},
      {"a/b", {"may not contain '/'"}},
      {"a%b", {"may not contain '%'"}},
      {"%/", {"may not contain '/'", "may not contain '%'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, PathSegmentProblems(c.name));
  }
}

TEST_F(RequestTest, BuildingErrorsAreRecordedOnceAndNothingIsSent) {
  RouteClient client = MakeClient();
  transport_->answers = {MakeResponse(201)};
  std::unique_ptr<v1alpha1::IngressRoute> route = BuildPublishedRoute();
  struct Case {
    const char* name;
    std::function<void(Request&)> build;
    const char* want;
  } cases[] = {
      {"namespace twice", [](Request& r) { r.Namespace("default").Namespace("other"); },
       "namespace already set to \"default\", cannot change to \"other\""},
      {"empty namespace twice", [](Request& r) { r.Namespace("").Namespace("x"); },
       "namespace already set to \"\", cannot change to \"x\""},
      {"resource twice", [](Request& r) { r.Resource("IngressRoutes").Resource("Other"); },
       "resource already set to \"IngressRoutes\", cannot change to \"Other\""},
      {"namespace dot-dot", [](Request& r) { r.Namespace(".."); },
       "invalid namespace \"..\": [may not be '..']"},
      {"namespace slash and percent", [](Request& r) { r.Namespace("a/%"); },
       "invalid namespace \"a/%\": [may not contain '/' may not contain '%']"},
      {"resource dot", [](Request& r) { r.Resource("."); },
       "invalid resource \".\": [may not be '.']"},
      {"first error kept", [](Request& r) { r.Namespace("a/b").Namespace("c").Resource(".."); },
       "invalid namespace \"a/b\": [may not contain '/']"},
      {"empty namespace on POST", [](Request& r) { r.Namespace("").Resource("IngressRoutes"); },
       "an empty namespace may not be set during creation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request request(client);
    request.Verb("POST");
    c.build(request);
    request.Body(*route);
    Answer answer = request.Do();
    EXPECT_EQ(c.want, ErrorOf(answer));
    v1alpha1::IngressRoute into;
    Result<void> decoded = answer.Into(into);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(c.want, decoded.error().text());
  }
  EXPECT_TRUE(transport_->sent.empty());
}

TEST_F(RequestTest, RequestUrl) {
  struct Case {
    const char* host;
    const char* name_space;  // nullptr: not set
    std::chrono::nanoseconds timeout;
    const char* want;
  } cases[] = {
      {"http://127.0.0.1:8080",
       "default",
       {},
       "http://127.0.0.1:8080/apis/traefik.io/v1alpha1/namespaces/default/ingressroutes"},
      {"https://10.0.0.1:8443/prefix",
       "default",
       {},
       "https://10.0.0.1:8443/prefix/apis/traefik.io/v1alpha1/namespaces/default/ingressroutes"},
      {"http://h", nullptr, {}, "http://h/apis/traefik.io/v1alpha1/ingressroutes"},
      {"http://h", "", {}, "http://h/apis/traefik.io/v1alpha1/ingressroutes"},
      {"http://h", "default", seconds(30),
       "http://h/apis/traefik.io/v1alpha1/namespaces/default/ingressroutes?timeout=30s"},
      {"http://h", "default", seconds(90),
       "http://h/apis/traefik.io/v1alpha1/namespaces/default/ingressroutes?timeout=1m30s"},
      {"http://h", "a b", {}, "http://h/apis/traefik.io/v1alpha1/namespaces/a%20b/ingressroutes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    RouteClient client = MakeClient(RouteClientSettings(c.host), {}, {}, c.timeout);
    Request request(client);
    if (c.name_space != nullptr) request.Namespace(c.name_space);
    request.Resource("IngressRoutes");
    EXPECT_EQ(c.want, request.URL());
  }
}

TEST_F(RequestTest, HeadersAndBodyOfTheCreateCall) {
  RouteClient client = MakeClient();
  transport_->answers = {MakeResponse(201, {{"Content-Type", "application/json"}}, "{}")};
  Answer answer = Create(client);
  EXPECT_FALSE(answer.error) << ErrorOf(answer);
  ASSERT_EQ(1u, transport_->sent.size());
  const http::HttpRequest& sent = transport_->sent[0].request;
  EXPECT_EQ("POST", sent.method);
  EXPECT_EQ("http://127.0.0.1:8080/apis/traefik.io/v1alpha1/namespaces/default/ingressroutes",
            sent.url);
  ASSERT_EQ(2u, sent.headers.all().size());
  EXPECT_EQ("application/json, */*", *sent.headers.Get("Accept"));
  EXPECT_EQ("application/json", *sent.headers.Get("Content-Type"));
  ASSERT_NE(nullptr, sent.body);
  EXPECT_TRUE(sent.body->starts_with(
      R"({"kind":"IngressRoute","apiVersion":"traefik.io/v1alpha1","metadata":{"name":"maple-notes")"))
      << *sent.body;
}

TEST_F(RequestTest, ContentTypeSettingsAndCborSwitches) {
  struct Case {
    const char* name;
    const char* accept;        // settings
    const char* content_type;  // settings
    CborSwitches cbor;
    const char* want_accept;  // nullptr: nothing sent
    const char* want_content_type;
    const char* want_error;
  } cases[] = {
      {"allow alone", "", "", {true, false}, "application/json, */*", "application/json", nullptr},
      {"prefer alone", "", "", {false, true}, "application/json, */*", "application/json", nullptr},
      {"both",
       "",
       "",
       {true, true},
       nullptr,
       nullptr,
       "no serializers registered for application/cbor"},
      {"settings win over the switches",
       "",
       "application/yaml",
       {true, true},
       "application/yaml, */*",
       "application/yaml",
       nullptr},
      {"settings accept",
       "application/json",
       "",
       {},
       "application/json",
       "application/json",
       nullptr},
      {"parameters ignored for the choice",
       "",
       "application/json; charset=utf-8",
       {},
       "application/json; charset=utf-8, */*",
       "application/json; charset=utf-8",
       nullptr},
      {"unknown type",
       "",
       "text/plain",
       {},
       nullptr,
       nullptr,
       "no serializers registered for text/plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    transport_->sent.clear();
    transport_->answers = {MakeResponse(201, {}, "{}")};
    ClientSettings settings = RouteClientSettings();
    settings.content.accept_content_types = c.accept;
    settings.content.content_type = c.content_type;
    RouteClient client = MakeClient(settings, {}, c.cbor);
    Answer answer = Create(client);
    if (c.want_accept == nullptr) {
      EXPECT_TRUE(transport_->sent.empty());
      EXPECT_EQ(c.want_error, ErrorOf(answer));
      continue;
    }
    ASSERT_EQ(1u, transport_->sent.size());
    const http::HttpRequest& sent = transport_->sent[0].request;
    EXPECT_EQ(c.want_accept, *sent.headers.Get("Accept"));
    EXPECT_EQ(c.want_content_type, *sent.headers.Get("Content-Type"));
  }
}

TEST_F(RequestTest, RepeatsOverloadedAnswersWithRetryAfterTenTimes) {
  RouteClient client = MakeClient();
  transport_->answers = {
      MakeResponse(503, {{"Retry-After", "1"}, {"Warning", "299 - \"from a repeated answer\""}},
                   std::string(5000, 'x'))};
  CapturedLog log;
  Answer answer = Create(client);
  ASSERT_EQ(11u, transport_->sent.size());
  EXPECT_EQ(std::vector<int64_t>(10, 1000), Gaps());
  // The ten repeated answers are read to 2048 bytes only; the final one is read whole.
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(2048u, transport_->sent[i].body_limit);
  EXPECT_EQ(std::numeric_limits<size_t>::max(), transport_->sent[10].body_limit);
  // Every attempt sends the same bytes, encoded once.
  for (const auto& s : transport_->sent)
    EXPECT_EQ(transport_->sent[0].request.body, s.request.body);
  // Only the final answer's warnings are reported.
  EXPECT_EQ(std::vector<std::string>{"\"Warning: from a repeated answer\"\n"}, log.Messages());
  v1alpha1::IngressRoute into;
  Result<void> decoded = answer.Into(into);
  ASSERT_FALSE(decoded.ok());
  EXPECT_EQ("the server is currently unable to handle the request (post IngressRoutes.traefik.io)",
            decoded.error().text());
}

TEST_F(RequestTest, WhenAnAnswerIsRepeated) {
  struct Case {
    const char* name;
    std::vector<Result<http::HttpResponse>> answers;
    std::map<std::string, std::string> env;
    std::vector<int64_t> want_gaps;  // ms between attempts; their count + 1 is the attempt count
    const char* want_error;
  } cases[] = {
      {"429 without Retry-After is final",
       {MakeResponse(429)},
       {},
       {},
       "the server has received too many requests and has asked us to try again later (post "
       "IngressRoutes.traefik.io)"},
      {"a date in Retry-After is final",
       {MakeResponse(503, {{"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}})},
       {},
       {},
       "the server is currently unable to handle the request (post IngressRoutes.traefik.io)"},
      {"404 with Retry-After is final",
       {MakeResponse(404, {{"Retry-After", "1"}})},
       {},
       {},
       "the server could not find the requested resource (post IngressRoutes.traefik.io)"},
      {"Retry-After 0 repeats at once",
       {MakeResponse(429, {{"Retry-After", "0"}}), MakeResponse(201, {}, "{}")},
       {},
       {0},
       nullptr},
      {"Retry-After 2, then success",
       {MakeResponse(500, {{"Retry-After", "2"}}), MakeResponse(502, {{"Retry-After", "2"}}),
        MakeResponse(201, {}, "{}")},
       {},
       {2000, 2000},
       nullptr},
      {"the longer of Retry-After and the doubling backoff",
       {MakeResponse(503, {{"Retry-After", "3"}}), MakeResponse(503, {{"Retry-After", "0"}}),
        MakeResponse(429, {{"Retry-After", "0"}}), MakeResponse(503, {{"Retry-After", "0"}}),
        MakeResponse(503, {{"Retry-After", "0"}}), MakeResponse(201, {}, "{}")},
       {{"KUBE_CLIENT_BACKOFF_BASE", "1"}, {"KUBE_CLIENT_BACKOFF_DURATION", "5"}},
       {3000, 2000, 4000, 5000, 5000},
       nullptr},
      {"backoff needs both variables",
       {MakeResponse(503, {{"Retry-After", "0"}}), MakeResponse(201, {}, "{}")},
       {{"KUBE_CLIENT_BACKOFF_BASE", "1"}},
       {0},
       nullptr},
      {"a network error ends the call",
       {Error("dial tcp 127.0.0.1:8080: connect: connection refused")},
       {},
       {},
       "Post \"http://127.0.0.1:8080/apis/traefik.io/v1alpha1/namespaces/default/ingressroutes\": "
       "dial tcp 127.0.0.1:8080: connect: connection refused"},
      {"a network error after a repeated answer ends the call too",
       {MakeResponse(503, {{"Retry-After", "1"}}), Error("EOF")},
       {},
       {1000},
       "Post \"http://127.0.0.1:8080/apis/traefik.io/v1alpha1/namespaces/default/ingressroutes\": "
       "EOF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    transport_ = NewTransport();
    transport_->answers = c.answers;
    RouteClient client = MakeClient(RouteClientSettings(), c.env);
    Answer answer = Create(client);
    EXPECT_EQ(c.want_gaps, Gaps());
    v1alpha1::IngressRoute into;
    Result<void> decoded = answer.Into(into);
    EXPECT_EQ(c.want_error == nullptr ? "(ok)" : c.want_error,
              decoded.ok() ? "(ok)" : decoded.error().text());
  }
}

TEST_F(RequestTest, TakesARateLimiterTokenBeforeEveryAttempt) {
  ClientSettings settings = RouteClientSettings();
  settings.qps = 1;
  settings.burst = 2;
  RouteClient client = MakeClient(settings);
  transport_->answers = {MakeResponse(429, {{"Retry-After", "0"}})};
  Answer answer = Create(client);
  ASSERT_EQ(11u, transport_->sent.size());
  // Two tokens at once, then one a second.
  EXPECT_EQ((std::vector<int64_t>{0, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}),
            Gaps());

  // A negative QPS means no limiter at all.
  transport_ = NewTransport();
  transport_->answers = {MakeResponse(429, {{"Retry-After", "0"}})};
  settings.qps = -1;
  RouteClient unlimited = MakeClient(settings);
  answer = Create(unlimited);
  EXPECT_EQ(std::vector<int64_t>(10, 0), Gaps());
}

TEST_F(RequestTest, TimeLimitBoundsTheWholeCall) {
  RouteClient client = MakeClient(RouteClientSettings(), {}, {}, seconds(3));
  transport_->answers = {MakeResponse(503, {{"Retry-After", "2"}})};
  Answer answer = Create(client);
  EXPECT_EQ(2u, transport_->sent.size());
  EXPECT_EQ(
      "Post \"http://127.0.0.1:8080/apis/traefik.io/v1alpha1/namespaces/default/"
      "ingressroutes?timeout=3s\": context deadline exceeded",
      ErrorOf(answer));
}

TEST_F(RequestTest, ErrorTextsShowNoPasswordOfTheServerUrl) {
  const char* host = "https://admin:s3cret@127.0.0.1:8443";
  const char* shown =
      "Post \"https://admin:***@127.0.0.1:8443/apis/traefik.io/v1alpha1/"
      "namespaces/default/ingressroutes";
  transport_->answers = {Error("EOF")};
  Answer failed = Create(MakeClient(RouteClientSettings(host)));
  EXPECT_EQ(std::string(shown) + "\": EOF", ErrorOf(failed));
  // Only the text is changed: the request goes to the URL as written.
  ASSERT_EQ(1u, transport_->sent.size());
  EXPECT_EQ(
      "https://admin:s3cret@127.0.0.1:8443/apis/traefik.io/v1alpha1/namespaces/default/"
      "ingressroutes",
      transport_->sent[0].request.url);

  transport_ = NewTransport();
  transport_->answers = {MakeResponse(503, {{"Retry-After", "2"}})};
  Answer late = Create(MakeClient(RouteClientSettings(host), {}, {}, seconds(1)));
  EXPECT_EQ(std::string(shown) + "?timeout=1s\": context deadline exceeded", ErrorOf(late));
}

}  // namespace
}  // namespace pr::cluster
