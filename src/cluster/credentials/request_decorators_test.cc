/*
 * Checks which headers the decorators put on a request by ending the chain in a transport that
 * stores what reaches it and answers 200. The store belongs to the test, because the transport
 * itself is moved into the decorator and is out of reach afterwards. Requests are sent both
 * without the headers in question and with the caller's own, and the stored request is then
 * compared. Key escaping is tested directly, and a failing token source shows that an error stops
 * the request before the transport.
 */
#include "cluster/credentials/request_decorators.h"

#include <gtest/gtest.h>

namespace pr::cluster {
namespace {

// Records the request that reaches it.
class RecordingTransport : public http::RoundTripper {
 public:
  // The pointer is not owned, so the request must outlive the transport. The tests declare it
  // before the decorator, which makes it the later one to be destroyed.
  explicit RecordingTransport(http::HttpRequest* seen) : seen_(seen) {}
  Result<http::HttpResponse> RoundTrip(const http::HttpRequest& request) override {
    *seen_ = request;
    http::HttpResponse answer;
    answer.status_code = 200;
    return answer;
  }

 private:
  http::HttpRequest* seen_;
};

// Keeps the order, the spelling and the repeats of the headers, which a lookup by name would hide.
std::vector<std::pair<std::string, std::string>> Fields(const http::HttpRequest& r) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const http::HttpHeader& h : r.headers.all()) out.emplace_back(h.name, h.value);
  return out;
}

// The punctuation case holds every token symbol except "%". The last key is built with a length
// because its first byte is zero, where a plain C string would end; each of its bytes gets an
// escape of its own.
TEST(EscapeExtraKeyTest, KeepsTokenCharactersExceptPercent) {
  struct Case {
    std::string key, want;
  } cases[] = {
      {"scopes", "scopes"},
      {"a b", "a%20b"},
      {"100%", "100%25"},
      {"example.org/team", "example.org%2Fteam"},
      {"!#$&'*+-.^_`|~09AZaz", "!#$&'*+-.^_`|~09AZaz"},
      {"k:v=\"x\"", "k%3Av%3D%22x%22"},
      {std::string("\x00\x7f\xc3\xa9", 4), "%00%7F%C3%A9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(EscapeExtraKey(c.key), c.want);
  }
}

TEST(DecoratorsTest, ImpersonationHeadersInOrder) {
  http::HttpRequest seen;
  Impersonation imp{"jane", "u-1", {"g1", "g2"}, {{"a b", {"x", "y"}}, {"k", {"z"}}}};
  auto rt = NewImpersonationDecorator(imp, std::make_unique<RecordingTransport>(&seen));
  http::HttpRequest request;
  request.headers.Add("Accept", "*/*");
  ASSERT_TRUE(rt->RoundTrip(request).ok());
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(Fields(seen), (std::vector<P>{{"Accept", "*/*"},
                                          {"Impersonate-User", "jane"},
                                          {"Impersonate-Uid", "u-1"},
                                          {"Impersonate-Group", "g1"},
                                          {"Impersonate-Group", "g2"},
                                          {"Impersonate-Extra-a%20b", "x"},
                                          {"Impersonate-Extra-a%20b", "y"},
                                          {"Impersonate-Extra-k", "z"}}));
  EXPECT_EQ(Fields(request).size(), 1u) << "the caller's request is not changed";

  // A request that already impersonates is left alone entirely.
  http::HttpRequest already;
  // Lower case on purpose: the header must be recognised whatever its case, and must come through
  // spelled as the caller wrote it.
  already.headers.Add("impersonate-user", "bob");
  ASSERT_TRUE(rt->RoundTrip(already).ok());
  EXPECT_EQ(Fields(seen), (std::vector<P>{{"impersonate-user", "bob"}}));
}

TEST(DecoratorsTest, CredentialsAndUserAgentOnlyWhenAbsent) {
  http::HttpRequest seen;
  auto tokens = std::make_shared<StaticTokenSource>("tok");
  struct Case {
    std::string name;
    std::unique_ptr<http::RoundTripper> rt;
    std::string header, added;
  };
  // Filled with push_back of temporaries, since a Case holds a unique_ptr and cannot be copied out
  // of an initialiser list.
  std::vector<Case> cases;
  cases.push_back({"bearer",
                   NewBearerDecorator(tokens, std::make_unique<RecordingTransport>(&seen)),
                   "Authorization", "Bearer tok"});
  cases.push_back(
      {"basic", NewBasicAuthDecorator("jane", "p:w", std::make_unique<RecordingTransport>(&seen)),
       "Authorization", "Basic amFuZTpwOnc="});
  cases.push_back({"user agent",
                   NewUserAgentDecorator("xyz/v0.0.0", std::make_unique<RecordingTransport>(&seen)),
                   "User-Agent", "xyz/v0.0.0"});
  // The cases share one stored request. Every round trip overwrites it, so what is read after a
  // call comes from that call.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.rt->RoundTrip(http::HttpRequest{}).ok());
    ASSERT_NE(seen.headers.Get(c.header), nullptr);
    EXPECT_EQ(*seen.headers.Get(c.header), c.added);
    http::HttpRequest carrying;
    carrying.headers.Add(c.header, "mine");
    ASSERT_TRUE(c.rt->RoundTrip(carrying).ok());
    // Values gives all fields of that name, so the comparison would also catch a second header
    // added beside the caller's.
    EXPECT_EQ(seen.headers.Values(c.header), std::vector<std::string>{"mine"});
  }
}

TEST(DecoratorsTest, TokenSourceFailureFailsTheRequest) {
  class Failing : public TokenSource {
   public:
    Result<std::string> Token() override { return Error("failed to read token file \"/t\": x"); }
  };
  http::HttpRequest seen;
  // A marker: if the transport were reached, it would replace this with the method of the request
  // sent below.
  seen.method = "untouched";
  auto rt =
      NewBearerDecorator(std::make_shared<Failing>(), std::make_unique<RecordingTransport>(&seen));
  Result<http::HttpResponse> answer = rt->RoundTrip(http::HttpRequest{});
  ASSERT_FALSE(answer.ok());
  // The token source's text arrives without any prefix from the decorator.
  EXPECT_EQ(answer.error().text(), "failed to read token file \"/t\": x");
  EXPECT_EQ(seen.method, "untouched");
}

}  // namespace
}  // namespace pr::cluster
