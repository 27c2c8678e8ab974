/*
 * Checks the plugin cache against a fake system whose clock, terminal, environment and plugin
 * answers the tests set. A test adjusts provider_, calls Make, queues answers and then asks for
 * credentials; the run count and the recorded runs show whether and how the plugin was started.
 * Answers are used up in the order queued, one for each run, so the token received tells which run
 * it came from. One test holds a run open to line up several threads behind it, and the last
 * exercises HintLimiter alone.
 */
#include "cluster/credentials/credential_cache.h"

#include <gtest/gtest.h>

#include <ctime>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "cluster/credentials/exec_fakes_test_util.h"

namespace pr::cluster {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;

// Goes through whole seconds in UTC, to match the Z suffix; nothing is lost because the tests'
// times start at midnight and move by minutes or hours.
std::string Rfc3339(system_clock::time_point t) {
  std::time_t secs = system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

class CredentialCacheTest : public ::testing::Test {
 protected:
  CredentialCacheTest() {
    provider_.command = "plugin";
    provider_.api_version = kExecApiVersionV1;
    provider_.interactive_mode = "Never";
    InstallPlugin(sys_);
    sys_.wall_now = std::chrono::sys_days(std::chrono::year(2030) / 1 / 1);
  }

  // The cache takes its own copy of provider_, so edits to provider_ count only from the next
  // Make, which also starts with nothing cached and a fresh hint window.
  CredentialCache& Make(std::optional<ExecCluster> cluster = std::nullopt) {
    auth_ = std::make_unique<CredentialCache>(provider_, std::move(cluster), sys_);
    return *auth_;
  }
  void AnswerToken(const std::string& token, const std::string& expiration = "") {
    sys_.AnswerOutput(ExecAnswer(kExecApiVersionV1, token, expiration));
  }
  std::string Token() {
    auto creds = auth_->GetCredentials();
    if (!creds.ok()) return "error: " + creds.error().text();
    return (*creds)->token;
  }

  ExecProvider provider_;
  // Declared before auth_ and so destroyed after it, because the cache holds a reference to the
  // system.
  FakeSystem sys_;
  std::unique_ptr<CredentialCache> auth_;
};

TEST_F(CredentialCacheTest, CachesCredentialsUntilTheyExpire) {
  Make();
  // t1 expires at 01:00: at 00:59 it still comes from the cache, and at 01:00 a second run fetches
  // t2.
  AnswerToken("t1", Rfc3339(sys_.wall_now + 1h));
  AnswerToken("t2");
  EXPECT_EQ("t1", Token());
  sys_.wall_now += 59min;
  EXPECT_EQ("t1", Token());
  EXPECT_EQ(1u, sys_.run_count());
  sys_.wall_now += 1min;  // the expiry instant itself counts as expired
  EXPECT_EQ("t2", Token());
  sys_.wall_now += 24h * 365;  // no expirationTimestamp: never expires
  EXPECT_EQ("t2", Token());
  EXPECT_EQ(2u, sys_.run_count());
}

// GetCredentials hands out a run's result without checking its expiry, so one call never runs the
// plugin twice. The next call finds "stale" expired and runs it again.
TEST_F(CredentialCacheTest, ExpiredTokenServesTheRequestThatFetchedIt) {
  Make();
  AnswerToken("stale", Rfc3339(sys_.wall_now - 1h));
  AnswerToken("fresh");
  EXPECT_EQ("stale", Token());
  EXPECT_EQ("fresh", Token());
  EXPECT_EQ(2u, sys_.run_count());
}

TEST_F(CredentialCacheTest, FailedRunKeepsNothing) {
  Make();
  sys_.AnswerOutput("", 3);
  AnswerToken("t1");
  // The error is not remembered: the cache stays empty, so the next call runs the plugin again and
  // does not repeat the failure.
  EXPECT_EQ("error: exec: executable plugin failed with exit code 3", Token());
  EXPECT_EQ("t1", Token());
  EXPECT_EQ(2u, sys_.run_count());
}

TEST_F(CredentialCacheTest, ConcurrentCallersWaitForOneRun) {
  Make();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::string answer = ExecAnswer(kExecApiVersionV1, "shared", Rfc3339(sys_.wall_now - 1h));
  // The run blocks here until the main thread has seen the other callers waiting, so the overlap
  // does not depend on timing.
  sys_.Answer([&](const ProcessSpec&) -> Result<ProcessExit> {
    released.wait();
    return ProcessExit{answer, 0};
  });
  // The token has expired already, so a caller that did not join the run would start another,
  // which the fake answers with an error.
  constexpr int kCallers = 6;
  std::vector<std::string> tokens(kCallers);
  std::vector<std::thread> threads;
  threads.emplace_back([&] { tokens[0] = Token(); });
  while (sys_.run_count() == 0) std::this_thread::yield();
  // Started only once the first run is under way, so these five callers find running_ set and join
  // it.
  for (int i = 1; i < kCallers; ++i) threads.emplace_back([&, i] { tokens[i] = Token(); });
  while (auth_->waiting_callers() < kCallers - 1) std::this_thread::yield();
  release.set_value();
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(1u, sys_.run_count());
  EXPECT_EQ(std::vector<std::string>(kCallers, "shared"), tokens);
}

TEST_F(CredentialCacheTest, InteractiveMode) {
  struct Case {
    const char* mode;
    bool terminal;
    bool want_interactive;
    std::string want_error;
  } cases[] = {
      {"Never", true, false, ""},
      {"IfAvailable", false, false, ""},
      {"IfAvailable", true, true, ""},
      {"Always", true, true, ""},
      {"Always", false, false,
       "exec plugin cannot support interactive mode: standard input is not a terminal"},
      {"Sometimes", true, false,
       "exec plugin cannot support interactive mode: unknown interactiveMode: \"Sometimes\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.terminal ? " terminal" : " no terminal"));
    provider_.interactive_mode = c.mode;
    sys_.terminal = c.terminal;
    sys_.runs.clear();
    Make();
    AnswerToken("t");
    auto creds = auth_->GetCredentials();
    if (!c.want_error.empty()) {
      ASSERT_FALSE(creds.ok());
      EXPECT_EQ(c.want_error, creds.error().text());
      EXPECT_EQ(0u, sys_.run_count());
      // The mode is judged before anything is started, so the queued answer is left over and would
      // otherwise go to the next case.
      sys_.answers.clear();
      continue;
    }
    ASSERT_TRUE(creds.ok()) << creds.error().text();
    ASSERT_EQ(1u, sys_.runs.size());
    EXPECT_EQ(c.want_interactive, sys_.runs[0].pass_stdin);
    std::string info =
        std::string("KUBERNETES_EXEC_INFO=") +
        R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)" +
        R"("spec":{"interactive":)" + (c.want_interactive ? "true" : "false") + "}}\n";
    EXPECT_EQ(info, sys_.runs[0].env.back());
  }
}

// A and KUBERNETES_EXEC_INFO already exist in the parent's environment and are replaced in place,
// while B is new and goes to the end with the later of its two values.
TEST_F(CredentialCacheTest, RunsTheCommandWithMergedEnvironment) {
  sys_.environment = {"PATH=/opt/none:/usr/bin", "HOME=/root", "A=own",
                      "KUBERNETES_EXEC_INFO=from-parent"};
  provider_.args = {"--flag", "two words"};
  provider_.env = {{"A", "item"}, {"B", "1"}, {"B", "2"}};
  provider_.provide_cluster_info = true;
  ExecCluster cluster;
  cluster.server = "https://127.0.0.1:6443";
  Make(cluster);
  AnswerToken("t");
  ASSERT_EQ("t", Token());
  ASSERT_EQ(1u, sys_.runs.size());
  const ProcessSpec& spec = sys_.runs[0];
  EXPECT_EQ("/usr/bin/plugin", spec.path);
  EXPECT_EQ((std::vector<std::string>{"plugin", "--flag", "two words"}), spec.argv);
  EXPECT_EQ((std::vector<std::string>{
                "PATH=/opt/none:/usr/bin", "HOME=/root", "A=item",
                "KUBERNETES_EXEC_INFO="
                R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)"
                R"("spec":{"cluster":{"server":"https://127.0.0.1:6443"},"interactive":false}})"
                "\n",
                "B=2"}),
            spec.env);
  EXPECT_FALSE(spec.pass_stdin);
}

// A slash skips the PATH search and its executable check, so an unusable file would show only when
// the system tries to run it.
TEST_F(CredentialCacheTest, CommandWithSlashIsUsedAsGiven) {
  provider_.command = "/kube/plugins/token-tool";  // not known to the fake as executable
  Make();
  AnswerToken("t");
  ASSERT_EQ("t", Token());
  ASSERT_EQ(1u, sys_.runs.size());
  EXPECT_EQ("/kube/plugins/token-tool", sys_.runs[0].path);
  EXPECT_EQ("/kube/plugins/token-tool", sys_.runs[0].argv[0]);
}

TEST_F(CredentialCacheTest, RunAndOutputFailures) {
  struct Case {
    const char* name;
    // A function and not a fixed output, so that a case can also fail to start. Start failures get
    // the "exec: " prefix from RunPlugin, while decoding and certificate errors pass through
    // unchanged.
    std::function<Result<ProcessExit>(const ProcessSpec&)> answer;
    std::string want;
  } cases[] = {
      {"exit code",
       [](const ProcessSpec&) -> Result<ProcessExit> {
         return ProcessExit{"{}", 3};
       },
       "exec: executable plugin failed with exit code 3"},
      {"signal",
       [](const ProcessSpec&) -> Result<ProcessExit> {
         return ProcessExit{"", -1};
       },
       "exec: executable plugin failed with exit code -1"},
      {"start failure",
       [](const ProcessSpec&) -> Result<ProcessExit> {
         return Error("fork/exec /usr/bin/plugin: permission denied");
       },
       "exec: fork/exec /usr/bin/plugin: permission denied"},
      {"other version",
       [](const ProcessSpec&) -> Result<ProcessExit> {
         return ProcessExit{ExecAnswer(kExecApiVersionV1Beta1, "t"), 0};
       },
       "exec plugin is configured to use API version client.authentication.k8s.io/v1, plugin "
       "returned version client.authentication.k8s.io/v1beta1"},
      {"bad pair",
       [](const ProcessSpec&) -> Result<ProcessExit> {
         return ProcessExit{ExecAnswer(kExecApiVersionV1, "", "", kPluginCertA, kPluginKeyB), 0};
       },
       "failed parsing client key/certificate: private key does not match public key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make();
    sys_.Answer(c.answer);
    auto creds = auth_->GetCredentials();
    ASSERT_FALSE(creds.ok());
    EXPECT_EQ(c.want, creds.error().text());
  }
}

TEST_F(CredentialCacheTest, NotFoundHintAtMostTenTimesAnHour) {
  provider_.command = "kube-login";
  provider_.install_hint = "brew install kube-login\nU+001B";
  Make();
  const std::string first_line = "exec: executable kube-login not found";
  const std::string full =
      first_line +
      "\n\nThe kubeconfig's user gets its credentials from a credential plugin that does not "
      "seem to be installed here.\n\nCredential plugins are covered in the Kubernetes "
      "authentication documentation:\n"
      "https://kubernetes.io/docs/reference/access-authn-authz/authentication/"
      "\n\nbrew install kube-login\nU+001B";
  // The ten calls fall at minutes 0, 5 and so on up to 45 and use up the limit; the clock then
  // stands at minute 50, still inside the window that opened at 0.
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ("error: " + full, Token());
    sys_.wall_now += 5min;
  }
  EXPECT_EQ("error: " + first_line, Token());
  sys_.wall_now += 10min;  // an hour after the first error: a new window
  EXPECT_EQ("error: " + full, Token());
  EXPECT_EQ(0u, sys_.run_count());

  // The new cache has a limiter of its own, so the help text appears again and only the hint part
  // is absent.
  provider_.install_hint = "";
  Make();
  std::string no_hint = full.substr(0, full.find("\n\nbrew"));
  EXPECT_EQ("error: " + no_hint, Token());
}

TEST_F(CredentialCacheTest, CertificateChangeClosesConnections) {
  Make();
  int closed = 0;
  int removed = 0;
  auth_->AddConnectionCloser([&] { ++closed; });
  int id = auth_->AddConnectionCloser([&] { ++removed; });
  auth_->RemoveConnectionCloser(id);
  auto answer_cert = [&](const char* cert, const char* key) {
    sys_.AnswerOutput(ExecAnswer(kExecApiVersionV1, "", Rfc3339(sys_.wall_now), cert, key));
  };
  // The wanted counts add up over the steps. A to A leaves 0, A to B makes 1, and B to no
  // certificate makes 2, since an empty chain differs from B's. A new token alone changes nothing,
  // and going from none back to A makes 3.
  struct Step {
    const char* name;
    std::function<void()> answer;
    int want_closed;
  } steps[] = {
      {"first certificate", [&] { answer_cert(kPluginCertA, kPluginKeyA); }, 0},
      {"same certificate", [&] { answer_cert(kPluginCertA, kPluginKeyA); }, 0},
      {"new certificate", [&] { answer_cert(kPluginCertB, kPluginKeyB); }, 1},
      {"token only", [&] { AnswerToken("t", Rfc3339(sys_.wall_now)); }, 2},
      {"token again", [&] { AnswerToken("t2", Rfc3339(sys_.wall_now)); }, 2},
      {"certificate again", [&] { answer_cert(kPluginCertA, kPluginKeyA); }, 3},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.answer();
    auto creds = auth_->GetCredentials();  // each answer expires at once
    ASSERT_TRUE(creds.ok()) << creds.error().text();
    EXPECT_EQ(s.want_closed, closed);
  }
  EXPECT_EQ(0, removed);
}

TEST_F(CredentialCacheTest, CertificateCredentials) {
  Make();
  sys_.AnswerOutput(ExecAnswer(kExecApiVersionV1, "t", "", kPluginCertA, kPluginKeyA));
  auto creds = auth_->GetCredentials();
  ASSERT_TRUE(creds.ok()) << creds.error().text();
  EXPECT_EQ("t", (*creds)->token);
  // The certificate keeps the data as the plugin sent it, while certificate_der holds the parsed
  // chain, here of a single certificate.
  EXPECT_EQ((http::ClientCertificate{kPluginCertA, kPluginKeyA}), (*creds)->certificate);
  EXPECT_EQ(1u, (*creds)->certificate_der.size());
}

TEST_F(CredentialCacheTest, RefusalRerunsOnlyForTheCachedCredentials) {
  Make();
  AnswerToken("t1");
  AnswerToken("t2");
  sys_.AnswerOutput("", 5);
  // Holding this pointer keeps t1 readable after the cache has replaced it, as for a request still
  // in flight.
  auto t1 = auth_->GetCredentials();
  ASSERT_TRUE(t1.ok());

  // t1 carries no expiry, so only the refusal can cause this second run.
  EXPECT_TRUE(auth_->RefreshAfterRefusal(**t1).ok());
  EXPECT_EQ(2u, sys_.run_count());
  EXPECT_EQ("t2", Token());
  // t1 was replaced already: a late refusal of it runs nothing.
  EXPECT_TRUE(auth_->RefreshAfterRefusal(**t1).ok());
  EXPECT_EQ(2u, sys_.run_count());

  auto t2 = auth_->GetCredentials();
  ASSERT_TRUE(t2.ok());
  // t2 is still the cached one, so the third run takes place and its failure is handed back.
  Result<void> failed = auth_->RefreshAfterRefusal(**t2);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ("exec: executable plugin failed with exit code 5", failed.error().text());
  EXPECT_EQ("t2", Token());  // a failed run leaves the cached credentials in place
  EXPECT_EQ(3u, sys_.run_count());
}

// The window opens at t0 and admits two calls, so minute 59 is refused. Minute 60 is exactly one
// window later and opens the next, which admits 60 and 61; minute 119 is only 59 minutes into that
// one. Refused calls do not shift the windows.
TEST(HintLimiterTest, CountsPerWindow) {
  HintLimiter limiter(2, std::chrono::hours(1));
  system_clock::time_point t0{};
  EXPECT_TRUE(limiter.Allow(t0));
  EXPECT_TRUE(limiter.Allow(t0 + 10min));
  EXPECT_FALSE(limiter.Allow(t0 + 59min));
  EXPECT_TRUE(limiter.Allow(t0 + 60min));
  EXPECT_TRUE(limiter.Allow(t0 + 61min));
  EXPECT_FALSE(limiter.Allow(t0 + 119min));
}

}  // namespace
}  // namespace pr::cluster
