/*
 * Feeds hand-made HTTP responses to ReadAnswer, decodes each Answer with Into, and pins the error
 * text, the log lines and the name of the decoded route. Tables that look at the decoded result go
 * through Decode, which captures the log around both steps; the tests of CallFailed and of the
 * status detail call ReadAnswer themselves. CreateContext supplies the same request description
 * everywhere, so a row differs only by status, headers and body. Cut-off bodies are simulated by
 * setting body_error on a response.
 */
#include "cluster/call/answer.h"

#include <gtest/gtest.h>

#include "api/types/v1alpha1/ingressroute.h"
#include "cluster/call/route_client_test_util.h"
#include "cluster/call/status_error.h"

namespace pr::cluster {
namespace {

// The name in this body is what success rows look for after decoding, so the two must change
// together.
constexpr char kRoute[] =
    R"({"kind":"IngressRoute","apiVersion":"traefik.io/v1alpha1","metadata":{"name":"maple-notes","namespace":"default"}})";
// In a raw string the \" stays as written and is an escape for the JSON parser, so the decoded
// message has plain quotes around maple-notes, as the expected texts do.
constexpr char kAlreadyExists[] =
    R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Failure","message":"ingressroutes.traefik.io \"maple-notes\" already exists","reason":"AlreadyExists","code":409})";
// Ends the messages that are built from the status code or from a plain body. Messages taken from
// a failure Status in the body come without it. The verb is in lower case although the context
// passes "POST".
constexpr char kConflictQualifier[] = " (post IngressRoutes.traefik.io)";

// The first value is the request's content type, which stands in when a response has none: the
// empty 206 without headers is still reported as application/json. The last three values form the
// qualifier at the end of generic messages.
AnswerContext CreateContext() {
  return {"application/json", RouteSerializers(), "POST", "IngressRoutes", "traefik.io"};
}

// What one decoded response left behind, copied out so that it can be compared after the log
// capture has ended.
struct Outcome {
  std::string error;  // "(ok)" on success
  std::vector<std::string> log;
  std::string name;  // of the answer object
};

// Takes the response by value, so a caller can move a table row in or pass a copy and use the same
// response again.
Outcome Decode(http::HttpResponse response) {
  // Must exist before ReadAnswer runs, so that lines logged while reading are caught as well as
  // those logged by Into.
  CapturedLog log;
  Answer answer = ReadAnswer(std::move(response), CreateContext());
  v1alpha1::IngressRoute into;
  Result<void> result = answer.Into(into);
  // Members of a braced list are evaluated from left to right, all of them after Into has run.
  // After a failure the name is simply what `into` holds then.
  return {result.ok() ? "(ok)" : result.error().text(), log.Messages(), into.ObjectMeta.Name};
}

// The status picks the path. A success must have a body and a usable serializer and must hold a
// route. A failure prefers the message of a Status whose status is "Failure", and otherwise falls
// back to a text chosen by code, with the body quoted for 500 and 502. A content type that does
// not parse gives an internal error on both paths.
TEST(AnswerTest, OutcomeByStatusContentTypeAndBody) {
  const std::vector<http::HttpHeader> json = {{"Content-Type", "application/json"}};
  struct Case {
    const char* name;
    http::HttpResponse response;
    std::string want;
  } cases[] = {
      {"201 with the route", MakeResponse(201, json, kRoute), "(ok)"},
      {"without Content-Type the request's is used", MakeResponse(201, {}, kRoute), "(ok)"},
      {"an empty Content-Type too", MakeResponse(200, {{"Content-Type", ""}}, kRoute), "(ok)"},
      {"media type parameters are ignored",
       MakeResponse(201, {{"Content-Type", "Application/JSON; charset=utf-8"}}, kRoute), "(ok)"},
      {"101 counts as success", MakeResponse(101, json, kRoute), "(ok)"},
      {"201 empty", MakeResponse(201, json),
       "0-length response with status code: 201 and content type: application/json"},
      {"206 empty without Content-Type", MakeResponse(206),
       "0-length response with status code: 206 and content type: application/json"},
      {"200 HTML", MakeResponse(200, {{"Content-Type", "text/html; charset=utf-8"}}, "<p>hi</p>"),
       "serializer for text/html; charset=utf-8 doesn't exist"},
      {"a success holding a Status", MakeResponse(201, json, kAlreadyExists),
       "converting (publish-route/api/meta.Status) to "
       "(publish-route/api/types/v1alpha1.IngressRoute): unknown conversion"},
      {"a content type that does not parse", MakeResponse(201, {{"Content-Type", "json"}}, kRoute),
       "Internal error occurred: mime: expected slash after first token"},
      {"409 Status", MakeResponse(409, json, kAlreadyExists),
       "ingressroutes.traefik.io \"maple-notes\" already exists"},
      {"409 Status without apiVersion",
       MakeResponse(409, json, R"({"kind":"Status","status":"Failure","message":"taken"})"),
       "taken"},
      {"409 text", MakeResponse(409, {{"Content-Type", "text/plain"}}, "exists"),
       std::string("the server reported a conflict") + kConflictQualifier},
      {"409 Status of success is not used",
       MakeResponse(409, json, R"({"kind":"Status","apiVersion":"v1","status":"Success"})"),
       std::string("the server reported a conflict") + kConflictQualifier},
      {"409 JSON without kind", MakeResponse(409, json, R"({"status":"Failure","message":"m"})"),
       std::string("the server reported a conflict") + kConflictQualifier},
      {"500 boom", MakeResponse(500, {{"Content-Type", "text/plain"}}, "boom\n"),
       std::string("an error on the server (\"boom\") has prevented the request from succeeding") +
           kConflictQualifier},
      {"500 without Content-Type is text", MakeResponse(500, {}, "  boom  "),
       std::string("an error on the server (\"boom\") has prevented the request from succeeding") +
           kConflictQualifier},
      {"500 JSON that is not a Status is not text", MakeResponse(500, json, "[1]"),
       std::string("an error on the server (\"unknown\") has prevented the request from "
                   "succeeding") +
           kConflictQualifier},
      {"502 HTML",
       MakeResponse(502, {{"Content-Type", "text/html"}}, "\n<html>bad gateway</html>\n"),
       std::string(
           "an error on the server (\"<html>bad gateway</html>\") has prevented the request "
           "from succeeding") +
           kConflictQualifier},
      {"418 without body", MakeResponse(418),
       std::string("the server responded with the status code 418 but did not return more "
                   "information") +
           kConflictQualifier},
      {"404 without Status",
       MakeResponse(404, {{"Content-Type", "text/plain"}}, "404 page not found"),
       std::string("the server could not find the requested resource") + kConflictQualifier},
      {"403 keeps the server's text", MakeResponse(403, {{"Content-Type", "text/plain"}}, "no\n"),
       std::string("no") + kConflictQualifier},
      {"failure with an unparsable content type",
       MakeResponse(409, {{"Content-Type", "a/b/c"}}, "x"),
       "Internal error occurred: mime: unexpected content after media subtype"},
  };
  // Not const, because each response is moved out of its row.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome got = Decode(std::move(c.response));
    EXPECT_EQ(c.want, got.error);
    // Decoding problems are only returned: even the failing rows write no log line.
    EXPECT_TRUE(got.log.empty());
    // The name is compared only on success, where it shows that the body really reached `into`.
    if (c.want == "(ok)") {
      EXPECT_EQ("maple-notes", got.name);
    }
  }
}

// CallFailed is about the call and not about decoding. It is true when nothing arrived, when the
// body broke off, and for failure statuses. It is false for a complete success answer even if Into
// could not use it, such as an empty 201 or HTML. The unparsable content type appears twice to
// show that the status decides: 409 gives true, 201 gives false.
TEST(AnswerTest, CallFailedTellsTheCallsFailuresFromUndecodableSuccess) {
  CapturedLog log;  // the cut-off body's error line
  const std::vector<http::HttpHeader> json = {{"Content-Type", "application/json"}};
  http::HttpResponse cut_off = MakeResponse(201, json, "{\"kind\"");
  // The body error alone makes this a failed call, since the status is still 201.
  cut_off.body_error = Error("unexpected EOF");
  struct Case {
    const char* name;
    Answer answer;
    bool call_failed;
  } cases[] = {
      {"nothing received", FailedAnswer(Error("dial tcp 127.0.0.1:1: connect: connection refused")),
       true},
      {"body cut off after a 201", ReadAnswer(std::move(cut_off), CreateContext()), true},
      {"409 Status", ReadAnswer(MakeResponse(409, json, kAlreadyExists), CreateContext()), true},
      {"500 text", ReadAnswer(MakeResponse(500, {{"Content-Type", "text/plain"}}, "boom"),
                              CreateContext()),
       true},
      {"409 with a content type that does not parse",
       ReadAnswer(MakeResponse(409, {{"Content-Type", "a/b/c"}}, "x"), CreateContext()), true},
      {"201 with the route", ReadAnswer(MakeResponse(201, json, kRoute), CreateContext()), false},
      {"201 empty", ReadAnswer(MakeResponse(201, json), CreateContext()), false},
      {"200 HTML", ReadAnswer(MakeResponse(200, {{"Content-Type", "text/html"}}, "<p>hi</p>"),
                              CreateContext()),
       false},
      {"201 with a content type that does not parse",
       ReadAnswer(MakeResponse(201, {{"Content-Type", "json"}}, kRoute), CreateContext()), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call_failed, c.answer.CallFailed());
  }
}

// The error returned by Into carries the decoded Status as a detail, so callers can test the
// reason instead of matching text. The response has no headers, so the body is decoded by the
// request's content type.
TEST(AnswerTest, StatusErrorCarriesTheServersStatus) {
  Answer answer = ReadAnswer(MakeResponse(409, {}, kAlreadyExists), CreateContext());
  v1alpha1::IngressRoute into;
  Result<void> result = answer.Into(into);
  ASSERT_FALSE(result.ok());
  const StatusErrorDetail* detail = result.error().Find<StatusErrorDetail>();
  // Stops the test here, because the checks below read through the pointer.
  ASSERT_NE(nullptr, detail);
  EXPECT_EQ("AlreadyExists", detail->status().Reason);
  EXPECT_EQ(409, detail->status().Code);
}

// A missing serializer silences warnings only on a failure: the HTML 200 still reports its
// warning, the text 500 does not. A content type that does not parse silences them even with a
// success status.
TEST(AnswerTest, WarningsAreReportedForEveryRowButFailureWithoutDecoder) {
  // The value has three parts: the warn code, the agent ("-" here) and the quoted text. Only the
  // text appears in the log line.
  const http::HttpHeader warning = {"Warning", "299 - \"field spec.x is deprecated\""};
  const std::string line = "\"Warning: field spec.x is deprecated\"\n";
  struct Case {
    const char* name;
    http::HttpResponse response;
    bool reported;
  } cases[] = {
      {"success with decoder", MakeResponse(201, {warning}, kRoute), true},
      {"success without decoder", MakeResponse(200, {warning, {"Content-Type", "text/html"}}, "x"),
       true},
      {"failure with decoder", MakeResponse(409, {warning}, kAlreadyExists), true},
      {"failure without decoder", MakeResponse(500, {warning, {"Content-Type", "text/plain"}}, "x"),
       false},
      {"content type that does not parse", MakeResponse(201, {warning, {"Content-Type", "/"}}),
       false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome got = Decode(std::move(c.response));
    // Comparing whole lists also proves that no other line was logged, for instance by the rows
    // that fail to decode.
    EXPECT_EQ(c.reported ? std::vector<std::string>{line} : std::vector<std::string>{}, got.log);
  }

  // Covers several warnings in one answer. One header value may hold a list, and only code 299 is
  // reported, so the 199 entry is dropped. The encoded word is decoded to UTF-8. In the last
  // header the malformed "bad" comes first and the valid entry behind it is not reported, while
  // warnings from the earlier headers are kept.
  Outcome several =
      Decode(MakeResponse(201,
                          {{"Warning", "299 - \"one\", 199 - \"skipped\", 299 - \"two\""},
                           {"Warning", "299 - \"=?utf-8?Q?caf=C3=A9?=\""},
                           {"Warning", "bad, 299 - \"never\""}},
                          kRoute));
  // The lines come in header order, and within a header in list order.
  EXPECT_EQ((std::vector<std::string>{"\"Warning: one\"\n", "\"Warning: two\"\n",
                                      "\"Warning: caf\xc3\xa9\"\n"}),
            several.log);
}

// A body that could not be read to its end is an error whatever the status says. The response also
// carries a warning, which must not show up in the log in either half of the test.
TEST(AnswerTest, BodyReadFailures) {
  http::HttpResponse broken = MakeResponse(201, {{"Warning", "299 - \"w\""}}, "{\"kind\"");
  broken.body_error = Error("unexpected EOF");
  // Passed as a copy, because the same response is changed and decoded again below.
  Outcome got = Decode(broken);
  EXPECT_EQ(
      "unexpected error when reading response body. Please retry. Original error: unexpected EOF",
      got.error);
  // Exactly one line: the read error is logged as well as returned, and the warning "w" is absent.
  EXPECT_EQ(
      std::vector<std::string>{
          "\"Unexpected error when reading response body\" err=\"unexpected EOF\"\n"},
      got.log);

  // With this flag set the same broken body gives the stream wording, and the error is returned
  // without being logged.
  broken.body_stream_error = true;
  broken.body_error = Error("stream error: stream ID 1; INTERNAL_ERROR");
  got = Decode(broken);
  EXPECT_EQ(
      "stream error when reading response body, may be caused by closed connection. Please retry. "
      "Original error: stream error: stream ID 1; INTERNAL_ERROR",
      got.error);
  EXPECT_TRUE(got.log.empty());
}

}  // namespace
}  // namespace pr::cluster
