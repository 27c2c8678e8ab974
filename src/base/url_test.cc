#include "base/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pr {
namespace {

struct ParsedCase {
  std::string input;
  std::string scheme;
  std::string opaque;
  std::optional<UrlUserinfo> user;
  std::string host;
  std::string path;
  std::string raw_path;
  std::string raw_query;
  std::string fragment;
  std::string written;  // String() of the parsed URL
};

TEST(ParseUrlTest, SplitsAndWritesBack) {
  const ParsedCase cases[] = {
      {"https://10.0.0.1:6443",
       "https",
       "",
       {},
       "10.0.0.1:6443",
       "",
       "",
       "",
       "",
       "https://10.0.0.1:6443"},
      {"http://user:pa%20ss@host:80/a%2Fb/c?q=1&r#frag", "http", "",
       UrlUserinfo{"user", "pa ss", true}, "host:80", "/a/b/c", "/a%2Fb/c", "q=1&r", "frag",
       "http://user:pa%20ss@host:80/a%2Fb/c?q=1&r#frag"},
      {"http://token@host/", "http", "", UrlUserinfo{"token", "", false}, "host", "/", "", "", "",
       "http://token@host/"},
      {"http://[::1]:8080/x",
       "http",
       "",
       {},
       "[::1]:8080",
       "/x",
       "",
       "",
       "",
       "http://[::1]:8080/x"},
      {"http://[fe80::1%25en0]/",
       "http",
       "",
       {},
       "[fe80::1%en0]",
       "/",
       "",
       "",
       "",
       "http://[fe80::1%25en0]/"},
      // A host:port without scheme after a name reads as scheme and opaque part.
      {"localhost:6443", "localhost", "6443", {}, "", "", "", "", "", "localhost:6443"},
      {"mailto:a@b?x", "mailto", "a@b", {}, "", "", "", "x", "", "mailto:a@b?x"},
      {"/apis/x?y", "", "", {}, "", "/apis/x", "", "y", "", "/apis/x?y"},
      {"HTTPS://Host.Example",
       "https",
       "",
       {},
       "Host.Example",
       "",
       "",
       "",
       "",
       "https://Host.Example"},
      {"file:///etc/hosts", "file", "", {}, "", "/etc/hosts", "", "", "", "file:///etc/hosts"},
      {"https://h/a b", "https", "", {}, "h", "/a b", "/a b", "", "", "https://h/a%20b"},
      {"//host/path", "", "", {}, "host", "/path", "", "", "", "//host/path"},
      {"scheme:/path", "scheme", "", {}, "", "/path", "", "", "", "scheme:/path"},
      {"http://h/p#a%20b", "http", "", {}, "h", "/p", "", "", "a b", "http://h/p#a%20b"},
      {"", "", "", {}, "", "", "", "", "", ""},
  };
  for (const ParsedCase& c : cases) {
    SCOPED_TRACE(c.input);
    auto url = ParseUrl(c.input);
    ASSERT_TRUE(url.ok()) << url.error().text();
    EXPECT_EQ(c.scheme, url->scheme);
    EXPECT_EQ(c.opaque, url->opaque);
    EXPECT_EQ(c.user, url->user);
    EXPECT_EQ(c.host, url->host);
    EXPECT_EQ(c.path, url->path);
    EXPECT_EQ(c.raw_path, url->raw_path);
    EXPECT_EQ(c.raw_query, url->raw_query);
    EXPECT_EQ(c.fragment, url->fragment);
    EXPECT_EQ(c.written, url->String());
  }
}

TEST(ParseUrlTest, EmptyQueryAndFragmentMarksSurvive) {
  auto url = ParseUrl("http://h/p?");
  ASSERT_TRUE(url.ok());
  EXPECT_TRUE(url->force_query);
  EXPECT_EQ("http://h/p?", url->String());
  // A bare "#" leaves nothing to keep.
  url = ParseUrl("http://h/p#");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ("http://h/p", url->String());
}

// Found by fuzzing: a path that begins with "//" once decoded ("/%2f..." next to bytes that
// force re-escaping) was written without an authority in front, so the written URL read back
// with that path as its host.
TEST(ParseUrlTest, PathBeginningWithTwoSlashesIsNotWrittenAsAHost) {
  for (const char* raw : {"https:/%2fevil.example/\xff", "/%2fevil.example/\xff"}) {
    SCOPED_TRACE(raw);
    Result<Url> url = ParseUrl(raw);
    ASSERT_TRUE(url.ok()) << url.error().text();
    ASSERT_EQ("//evil.example/\xff", url->path);
    Result<Url> again = ParseUrl(url->String());
    ASSERT_TRUE(again.ok()) << again.error().text();
    EXPECT_EQ("", again->host) << url->String();
    EXPECT_EQ(url->path, again->path);
    EXPECT_EQ(url->String(), again->String());
  }
}

TEST(ParseUrlTest, HostnameAndPort) {
  const struct {
    std::string input, hostname, port;
  } cases[] = {
      {"https://10.0.0.1:6443/", "10.0.0.1", "6443"},
      {"https://[::1]:443", "::1", "443"},
      {"https://[::1]", "::1", ""},
      {"http://example.com", "example.com", ""},
      {"http://example.com:", "example.com", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto url = ParseUrl(c.input);
    ASSERT_TRUE(url.ok()) << url.error().text();
    EXPECT_EQ(c.hostname, url->Hostname());
    EXPECT_EQ(c.port, url->Port());
  }
}

TEST(ParseUrlTest, Errors) {
  const struct {
    std::string input, error;
  } cases[] = {
      {"http://[::1", R"(parse "http://[::1": missing ']' in host)"},
      {"10.0.0.1:6443", R"(parse "10.0.0.1:6443": first path segment in URL cannot contain colon)"},
      {":foo", R"(parse ":foo": missing protocol scheme)"},
      {"http://h:port/", R"(parse "http://h:port/": invalid port ":port" after host)"},
      {"http://[::1]x/", R"(parse "http://[::1]x/": invalid port "x" after host)"},
      {"http://h/%zz", R"(parse "http://h/%zz": invalid URL escape "%zz")"},
      {"http://h/%4", R"(parse "http://h/%4": invalid URL escape "%4")"},
      {"http://h%41/", R"(parse "http://h%41/": invalid URL escape "%41")"},
      {"http://a b/", R"(parse "http://a b/": invalid character " " in host name)"},
      {"http://h/\n", R"(parse "http://h/\n": net/url: invalid control character in URL)"},
      {"http://us er@h", R"(parse "http://us er@h": net/url: invalid userinfo)"},
      // The fragment's own error names the whole input; the others the part before "#".
      {"http://h/#%zz", R"(parse "http://h/#%zz": invalid URL escape "%zz")"},
      {"http://[::1#x", R"(parse "http://[::1": missing ']' in host)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto url = ParseUrl(c.input);
    ASSERT_FALSE(url.ok());
    EXPECT_EQ(c.error, url.error().text());
  }
}

TEST(ParseRequestUrlTest, KeepsHashInPathAndRefusesRelativeForms) {
  auto url = ParseRequestUrl("https://h/p?q#f");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ("q#f", url->raw_query);
  url = ParseRequestUrl("https://h/p#f");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ("/p#f", url->path);
  EXPECT_EQ("https://h/p%23f", url->String());
  url = ParseRequestUrl("/abs/path");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ("/abs/path", url->path);

  url = ParseRequestUrl("rel/path");
  ASSERT_FALSE(url.ok());
  EXPECT_EQ(R"(parse "rel/path": invalid URI for request)", url.error().text());
  url = ParseRequestUrl("");
  ASSERT_FALSE(url.ok());
  EXPECT_EQ(R"(parse "": empty url)", url.error().text());
}

TEST(ParseUrlTest, HostPortGetsSchemePutInFront) {
  // What the route client does with a server written as host:port.
  auto bare = ParseUrl("10.0.0.1:6443");
  ASSERT_FALSE(bare.ok());
  auto url = ParseUrl("https://10.0.0.1:6443");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ("10.0.0.1:6443", url->host);
  EXPECT_EQ("", url->path);
}

TEST(ResolveReferenceTest, Rfc3986Examples) {
  // RFC 3986, section 5.4, against its base URI, plus the forms a Location header takes.
  Result<Url> base = ParseUrl("http://a/b/c/d;p?q");
  ASSERT_TRUE(base.ok());
  const struct {
    const char* ref;
    const char* want;
  } cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {";x", "http://a/b/c/;x"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"https://other:8443/x/../y?z", "https://other:8443/y?z"},
      {"//[::1]:6443/apis", "http://[::1]:6443/apis"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref);
    Result<Url> ref = ParseUrl(c.ref);
    ASSERT_TRUE(ref.ok()) << ref.error().text();
    EXPECT_EQ(c.want, ResolveReference(*base, *ref).String());
  }
}

TEST(UrlEscapeTest, QueryAndPathSegments) {
  EXPECT_EQ("a+b%2Fc%3F%26%3D~", QueryEscape("a b/c?&=~"));
  EXPECT_EQ("a%20b%2Fc%3F&=~", PathEscape("a b/c?&=~"));
}

TEST(UrlTest, SetEscapedPathKeepsTheGivenEncoding) {
  Url url;
  url.scheme = "https";
  url.host = "h";
  ASSERT_TRUE(url.SetEscapedPath("/a%2Fb").ok());
  EXPECT_EQ("/a/b", url.path);
  EXPECT_EQ("https://h/a%2Fb", url.String());
  EXPECT_FALSE(url.SetEscapedPath("/%g0").ok());
}

TEST(RedactUrlPasswordTest, ReplacesOnlyThePassword) {
  const struct {
    std::string value, redacted;
  } cases[] = {
      {"http://user:secret@proxy:3128/x?y", "http://user:***@proxy:3128/x?y"},
      {"ftp://u:p:q@h", "ftp://u:***@h"},
      {"http://a:b@c@h", "http://a:***@h"},            // the last "@" ends the user info
      {"https://u:p@[::1/x", "https://u:***@[::1/x"},  // also when the rest does not parse
      {"http://user@proxy", "http://user@proxy"},
      {"http://user:@proxy", "http://user:@proxy"},
      {"http://proxy/p@th:x", "http://proxy/p@th:x"},
      {"user:secret@proxy", "user:secret@proxy"},  // no "scheme://": no user info to find
      {"http://https://u:p@h/x", "http://https://u:***@h/x"},  // a URL behind another
      {"https://h/?next=http://u:p@g#f", "https://h/?next=http://u:***@g#f"},
      {"https://a:b@h/?u=http://c:d@g", "https://a:***@h/?u=http://c:***@g"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.redacted, RedactUrlPassword(c.value));
  }
  EXPECT_EQ("http://user:xxxxx@proxy", RedactUrlPassword("http://user:secret@proxy", "xxxxx"));
}

TEST(ParseUrlTest, ErrorsShowNoPassword) {
  auto url = ParseUrl("https://admin:s3cret@[::1:6443");
  ASSERT_FALSE(url.ok());
  EXPECT_EQ(R"(parse "https://admin:***@[::1:6443": missing ']' in host)", url.error().text());
  auto request = ParseRequestUrl("https://admin:s3cret@h/\x01");
  ASSERT_FALSE(request.ok());
  EXPECT_EQ(R"(parse "https://admin:***@h/\x01": net/url: invalid control character in URL)",
            request.error().text());
}

}  // namespace
}  // namespace pr
