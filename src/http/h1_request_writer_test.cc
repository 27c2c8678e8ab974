/*
 * Checks the request head writer with two tables, one of heads compared byte for byte and one of
 * inputs that must be refused with an exact error text. The rows hold views and pointers rather
 * than copies, so the header sets they point to are declared before the tables and live as long as
 * the test.
 */
#include "http/h1_request_writer.h"

#include <gtest/gtest.h>

namespace pr::http {
namespace {

// Returned in a fixed order, which the expected text of the create call repeats, so that row also
// checks that fields keep their order.
HttpHeaders RouteHeaders() {
  HttpHeaders h;
  h.Add("Accept", "application/json, */*");
  h.Add("Content-Type", "application/json");
  h.Add("User-Agent", "probe/v0.0.0");
  h.Add("Authorization", "Bearer tok");
  return h;
}

// Compares whole heads, so a missing, extra or reordered field fails as surely as a wrong value
// does.
TEST(H1RequestWriterTest, Heads) {
  const HttpHeaders route = RouteHeaders();
  HttpHeaders framing;
  framing.Add("Host", "elsewhere");
  // In lower case on purpose: the writer has to drop its own field names whatever their case.
  framing.Add("content-length", "99");
  framing.Add("Transfer-Encoding", "chunked");
  // An empty value is no reason to drop a field. The expected line is "X-Kept: " with the blank
  // after the colon.
  framing.Add("X-Kept", "");
  struct {
    const char* name;
    H1RequestHead request;
    std::string want;
  } cases[] = {
      {"the create call, as before",
       {.method = "POST",
        .target = "/apis/x",
        .host = "127.0.0.1:6443",
        .headers = &route,
        .body_size = 2,
        .accept_gzip = true},
       "POST /apis/x HTTP/1.1\r\nHost: 127.0.0.1:6443\r\nAccept-Encoding: gzip\r\n"
       "Accept: application/json, */*\r\nContent-Type: application/json\r\n"
       "User-Agent: probe/v0.0.0\r\nAuthorization: Bearer tok\r\nContent-Length: 2\r\n\r\n"},
      {"a POST without body states length 0",
       {.method = "POST", .target = "/", .host = "h"},
       "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n"},
      {"a GET states none",
       {.method = "GET", .target = "/version?x=1", .host = "[::1]:8080"},
       "GET /version?x=1 HTTP/1.1\r\nHost: [::1]:8080\r\n\r\n"},
      {"a PUT with an empty body",
       {.method = "PUT", .target = "/", .host = "h", .body_size = 0},
       "PUT / HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n"},
      {"absolute form to a plain proxy, with its credentials",
       {.method = "POST",
        .target = "http://api.test:8080/apis/x",
        .host = "api.test:8080",
        .body_size = 2,
        .proxy_authorization = "Basic dTpw"},
       "POST http://api.test:8080/apis/x HTTP/1.1\r\nHost: api.test:8080\r\n"
       "Proxy-Authorization: Basic dTpw\r\nContent-Length: 2\r\n\r\n"},
      {"framing fields of the request are left out",
       {.method = "GET", .target = "/", .host = "h", .headers = &framing},
       "GET / HTTP/1.1\r\nHost: h\r\nX-Kept: \r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::string> head = WriteH1RequestHead(c.request);
    // ASSERT ends the whole test, so a failed result is not dereferenced below, and the rows after
    // it don't run.
    ASSERT_TRUE(head.ok()) << head.error().text();
    EXPECT_EQ(*head, c.want);
  }
}

// Each row breaks one rule and keeps the rest valid, so the expected error can come only from the
// part its name describes.
TEST(H1RequestWriterTest, Refusals) {
  // Puts a valid Accept field first, so the check has to look past the first field to find the bad
  // one.
  auto with = [](std::string name, std::string value) {
    HttpHeaders h;
    h.Add("Accept", "*/*");
    h.Add(std::move(name), std::move(value));
    return h;
  };
  // Written out unchecked, this value would end its line and add X-Evil as a field of its own.
  const HttpHeaders injected = with("Authorization", "Bearer a\r\nX-Evil: 1");
  // The explicit length keeps the NUL and the "b" after it; built from the literal alone, the
  // string would stop at "a" and be valid.
  const HttpHeaders nul = with("Impersonate-User", std::string("a\0b", 3));
  const HttpHeaders bad_name = with("Bad Name", "v");
  struct {
    const char* name;
    H1RequestHead request;
    std::string error;
  } cases[] = {
      {"a value with CR LF",
       {.method = "GET", .target = "/", .host = "h", .headers = &injected},
       "invalid header field value for \"Authorization\""},
      {"a value with NUL",
       {.method = "GET", .target = "/", .host = "h", .headers = &nul},
       "invalid header field value for \"Impersonate-User\""},
      {"a name that is not a token",
       {.method = "GET", .target = "/", .host = "h", .headers = &bad_name},
       "invalid header field name \"Bad Name\""},
      {"proxy credentials with a line break",
       {.method = "GET", .target = "/", .host = "h", .proxy_authorization = "Basic a\nb"},
       "invalid header field value for \"Proxy-Authorization\""},
      {"a method that is not a token",
       {.method = "GET /x", .target = "/", .host = "h"},
       "invalid method \"GET /x\""},
      {"an empty method", {.method = "", .target = "/", .host = "h"}, "invalid method \"\""},
      {"a target with a blank",
       {.method = "GET", .target = "/a b", .host = "h"},
       "invalid request target"},
      {"an empty target", {.method = "GET", .target = "", .host = "h"}, "invalid request target"},
      {"a host with a line break",
       {.method = "GET", .target = "/", .host = "h\r\nX: 1"},
       "invalid Host \"h\\r\\nX: 1\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::string> head = WriteH1RequestHead(c.request);
    ASSERT_FALSE(head.ok());
    // The exact text matters: the errors for names, methods and hosts quote the input, with a line
    // break shown escaped, while those for values name just the field.
    EXPECT_EQ(head.error().text(), c.error);
  }
}

}  // namespace
}  // namespace pr::http
