/*
 * Checks how the settings, the TLS configuration and the environment combine into
 * TransportOptions, and which texts ParseInt takes. Env plays the environment, and Make runs
 * MakeTransportOptions once and returns the options with the lines logged meanwhile. Tests that
 * look at messages compare the whole list, so an extra warning fails them as a missing one does.
 */
#include "cluster/transport_options.h"

#include <gtest/gtest.h>

#include <map>

#include "base/log_capture_test_util.h"

namespace pr::cluster {
namespace {

class Env {
 public:
  Env(std::initializer_list<std::pair<const std::string, std::string>> vars) : vars_(vars) {}
  // The returned function holds a pointer to this Env, which must outlive it. A name not in the
  // map gives nullopt, one mapped to "" an empty string, so unset and empty stay distinct.
  EnvLookup Lookup() const {
    return [this](const char* name) -> std::optional<std::string> {
      auto it = vars_.find(name);
      if (it == vars_.end()) return std::nullopt;
      return it->second;
    };
  }

 private:
  std::map<std::string, std::string> vars_;
};

struct Made {
  TransportOptions options;
  std::vector<std::string> messages;  // the log lines without their prefix
};

Made Make(const ClientSettings& settings, std::optional<TlsConfig> tls, const Env& env) {
  Made made;
  LogCapture log;
  made.options = MakeTransportOptions(settings, std::move(tls), env.Lookup());
  for (const std::string& line : log.lines) {
    // Keeps the first character, the severity, and what follows "] ": "W... x.cc:12] Illegal"
    // becomes "W Illegal", whatever else the prefix holds.
    made.messages.push_back(line.substr(0, 1) + " " + line.substr(line.find("] ") + 2));
  }
  return made;
}

TEST(ParseIntTest, Forms) {
  EXPECT_EQ(*ParseInt("42"), 42);
  EXPECT_EQ(*ParseInt("+7"), 7);
  EXPECT_EQ(*ParseInt("-3"), -3);
  EXPECT_EQ(*ParseInt("-2147483648"), -2147483648);
  struct Case {
    const char* text;
    // 2147483648 is one past the largest int and the 20-digit number exceeds even 64 bits; both
    // must report range, not syntax.
    const char* want;
  } failures[] = {
      {"x", "parsing \"x\": invalid syntax"},
      {"1.5", "parsing \"1.5\": invalid syntax"},
      {" 1", "parsing \" 1\": invalid syntax"},
      {"+", "parsing \"+\": invalid syntax"},
      {"2147483648", "parsing \"2147483648\": value out of range"},
      {"99999999999999999999", "parsing \"99999999999999999999\": value out of range"},
  };
  for (const Case& c : failures) {
    Result<int> parsed = ParseInt(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.error().text(), c.want);
  }
}

TEST(MakeTransportOptionsTest, OwnTransportReadsTheVariables) {
  ClientSettings settings;
  settings.disable_compression = true;
  // The malformed idle time draws no warning here: with HTTP/2 disabled, the information line is
  // all that is logged.
  Env env{{"DISABLE_HTTP2", "1"}, {"HTTP2_READ_IDLE_TIMEOUT_SECONDS", "x"}};
  Made made = Make(settings, TlsConfig{}, env);
  EXPECT_TRUE(made.options.own_transport);
  EXPECT_FALSE(made.options.offer_http2);
  EXPECT_FALSE(made.options.compression);
  EXPECT_FALSE(made.options.health_read_idle) << "no HTTP/2, no health probing";
  EXPECT_EQ(made.messages, std::vector<std::string>{"I HTTP2 has been explicitly disabled\n"});

  // An empty DISABLE_HTTP2 leaves HTTP/2 on. The bad idle time falls back to 30 s with one
  // warning, while the valid ping time of 5 is still taken.
  Env health{{"DISABLE_HTTP2", ""},
             {"HTTP2_READ_IDLE_TIMEOUT_SECONDS", "x"},
             {"HTTP2_PING_TIMEOUT_SECONDS", "5"}};
  made = Make(settings, TlsConfig{}, health);
  EXPECT_TRUE(made.options.offer_http2);
  EXPECT_EQ(made.options.health_read_idle, std::chrono::seconds(30));
  EXPECT_EQ(made.options.health_ping_timeout, std::chrono::seconds(5));
  EXPECT_EQ(made.messages,
            std::vector<std::string>{"W Illegal HTTP2_READ_IDLE_TIMEOUT_SECONDS(\"x\"): parsing "
                                     "\"x\": invalid syntax. Default value 30 is used\n"});

  // An idle time of 0 turns probing off without a warning, yet the ping time is still parsed, so
  // "1e3" is reported and 15 s stays.
  Env off{{"HTTP2_READ_IDLE_TIMEOUT_SECONDS", "0"}, {"HTTP2_PING_TIMEOUT_SECONDS", "1e3"}};
  made = Make(settings, TlsConfig{}, off);
  EXPECT_FALSE(made.options.health_read_idle);
  EXPECT_EQ(made.options.health_ping_timeout, std::chrono::seconds(15));
  EXPECT_EQ(made.messages,
            std::vector<std::string>{"W Illegal HTTP2_PING_TIMEOUT_SECONDS(\"1e3\"): parsing "
                                     "\"1e3\": invalid syntax. Default value 15 is used\n"});
}

TEST(MakeTransportOptionsTest, NextProtocolsDecideHttp2) {
  struct Case {
    std::vector<std::string> protos;
    // An empty protocol list leaves HTTP/2 offered; a non-empty one needs "h2".
    bool http2;
  } cases[] = {{{}, true}, {{"h2", "http/1.1"}, true}, {{"http/1.1"}, false}};
  for (const Case& c : cases) {
    TlsConfig tls;
    tls.next_protos = c.protos;
    EXPECT_EQ(Make({}, tls, Env{}).options.offer_http2, c.http2) << c.protos.size();
  }
}

TEST(MakeTransportOptionsTest, DefaultTransportIgnoresTheVariables) {
  ClientSettings settings;
  settings.disable_compression = true;
  Env env{{"DISABLE_HTTP2", "1"},
          {"HTTP2_READ_IDLE_TIMEOUT_SECONDS", "x"},
          {"HTTPS_PROXY", "p.test:3128"}};
  Made made = Make(settings, std::nullopt, env);
  EXPECT_FALSE(made.options.own_transport);
  EXPECT_TRUE(made.options.offer_http2);
  // Compression stays on although the settings disable it, since that setting counts only for an
  // own transport.
  EXPECT_TRUE(made.options.compression);
  EXPECT_TRUE(made.messages.empty());
  EXPECT_EQ(made.options.proxy_env.https_proxy, "p.test:3128");
  EXPECT_EQ(made.options.fixed_proxy, "");
}

TEST(MakeTransportOptionsTest, SettingsProxyMakesOwnTransport) {
  ClientSettings settings;
  settings.proxy_url = "socks5://127.0.0.1:1080";
  Made made = Make(settings, std::nullopt, Env{{"DISABLE_HTTP2", "yes"}});
  EXPECT_TRUE(made.options.own_transport);
  // Normalising turns the socks5 scheme into socks5h; host and port stay.
  EXPECT_EQ(made.options.fixed_proxy, "socks5h://127.0.0.1:1080");
  EXPECT_FALSE(made.options.offer_http2);
}

}  // namespace
}  // namespace pr::cluster
