/*
 * Runs LocateServer over host settings and TLS fields and compares the base URL, the versioned
 * path and the joined prefix, or the exact error text. RouteSettings fills in everything but the
 * TLS fields, which the first table sets row by row.
 */
#include "cluster/call/base_url.h"

#include <gtest/gtest.h>

namespace pr::cluster {
namespace {

ClientSettings RouteSettings(std::string host) {
  ClientSettings settings;
  settings.host = std::move(host);
  settings.api_path = "/apis";
  settings.content.group_version = {"traefik.io", "v1alpha1"};
  return settings;
}

// A scheme in the host wins over the TLS fields, as the http row with a CA file shows. Without
// one, each of the five TLS fields on its own is enough for https. Query and fragment are dropped,
// and a lone "/" after host and port is accepted.
TEST(BaseUrlTest, HostSettings) {
  enum Tls { kNone, kCaFile, kCaData, kCertFile, kCertData, kInsecure };
  struct Case {
    const char* host;
    Tls tls;
    const char* base;
    const char* prefix;
  } cases[] = {
      {"https://10.0.0.1:6443", kNone, "https://10.0.0.1:6443/", "/apis/traefik.io/v1alpha1"},
      {"https://10.0.0.1:6443", kCaFile, "https://10.0.0.1:6443/", "/apis/traefik.io/v1alpha1"},
      {"http://10.0.0.1:6443", kCaFile, "http://10.0.0.1:6443/", "/apis/traefik.io/v1alpha1"},
      {"10.0.0.1:6443", kCaFile, "https://10.0.0.1:6443/", "/apis/traefik.io/v1alpha1"},
      {"10.0.0.1:6443", kCaData, "https://10.0.0.1:6443/", "/apis/traefik.io/v1alpha1"},
      {"10.0.0.1:6443", kCertFile, "https://10.0.0.1:6443/", "/apis/traefik.io/v1alpha1"},
      {"10.0.0.1:6443", kCertData, "https://10.0.0.1:6443/", "/apis/traefik.io/v1alpha1"},
      {"10.0.0.1:6443", kInsecure, "https://10.0.0.1:6443/", "/apis/traefik.io/v1alpha1"},
      {"10.0.0.1:6443", kNone, "http://10.0.0.1:6443/", "/apis/traefik.io/v1alpha1"},
      {"https://10.0.0.1:8443/prefix", kNone, "https://10.0.0.1:8443/prefix/",
       "/prefix/apis/traefik.io/v1alpha1"},
      {"https://10.0.0.1:8443/a/../b/", kCaFile, "https://10.0.0.1:8443/a/../b/",
       "/b/apis/traefik.io/v1alpha1"},
      {"https://h:1/p?q=1#frag", kNone, "https://h:1/p/", "/p/apis/traefik.io/v1alpha1"},
      {"10.0.0.1:6443/", kNone, "http://10.0.0.1:6443/", "/apis/traefik.io/v1alpha1"},
      {"localhost:8080", kNone, "http://localhost:8080/", "/apis/traefik.io/v1alpha1"},
      {"[::1]:6443", kCaFile, "https://[::1]:6443/", "/apis/traefik.io/v1alpha1"},
      {"", kNone, "http://localhost/", "/apis/traefik.io/v1alpha1"},
      {"", kCaFile, "https://localhost/", "/apis/traefik.io/v1alpha1"},
  };
  for (const Case& c : cases) {
    // Several rows share a host, so the trace needs the TLS choice as well.
    SCOPED_TRACE(std::string(c.host) + " tls=" + std::to_string(c.tls));
    ClientSettings settings = RouteSettings(c.host);
    // At most one field is set per row, which proves that each one counts alone. The file names
    // need not exist, since only their presence matters.
    settings.tls.ca_file = c.tls == kCaFile ? "ca.crt" : "";
    settings.tls.ca_data = c.tls == kCaData ? "pem" : "";
    settings.tls.cert_file = c.tls == kCertFile ? "c.crt" : "";
    settings.tls.cert_data = c.tls == kCertData ? "pem" : "";
    settings.tls.insecure = c.tls == kInsecure;
    Result<ServerLocation> got = LocateServer(settings);
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(c.base, got->base.String());
    // The same for every row, because a path in the host goes only into the prefix.
    EXPECT_EQ("/apis/traefik.io/v1alpha1", got->versioned_path);
    // The prefix is cleaned while the base is not: "/a/../b/" stays in the base URL but gives
    // "/b/apis/traefik.io/v1alpha1" here.
    EXPECT_EQ(c.prefix, got->path_prefix);
  }
}

TEST(BaseUrlTest, Failures) {
  struct Case {
    const char* host;
    const char* want;
  } cases[] = {
      {"10.0.0.1/prefix", "host must be a URL or a host:port pair: \"10.0.0.1/prefix\""},
      {"h:1/a\"b", "host must be a URL or a host:port pair: \"h:1/a\\\"b\""},
      {"[::1", "parse \"http://[::1\": missing ']' in host"},
      // A password in the host setting is never shown.
      {"https://u:secret@[::1", "host must be a URL or a host:port pair: \"https://u:***@[::1\""},
      {"u:secret@10.0.0.1/prefix",
       "host must be a URL or a host:port pair: \"u:***@10.0.0.1/prefix\""},
      {"u:secret@[::1", "parse \"http://u:***@[::1\": missing ']' in host"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    Result<ServerLocation> got = LocateServer(RouteSettings(c.host));
    // If the call succeeds against expectation, the URL it produced is printed.
    ASSERT_FALSE(got.ok()) << got->base.String();
    EXPECT_EQ(c.want, got.error().text());
  }
}

// Covers an API path without a leading slash but with a trailing one, and an empty group; neither
// may leave a doubled slash.
TEST(BaseUrlTest, ApiPathAndGroupVersionFormTheVersionedPath) {
  ClientSettings settings = RouteSettings("https://h");
  settings.api_path = "api/";
  settings.content.group_version = {"", "v1"};
  Result<ServerLocation> got = LocateServer(settings);
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ("/api/v1", got->versioned_path);
  // The base path is just "/", so it adds nothing to the prefix.
  EXPECT_EQ("/api/v1", got->path_prefix);
}

}  // namespace
}  // namespace pr::cluster
