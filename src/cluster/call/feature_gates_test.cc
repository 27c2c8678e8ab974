#include "cluster/call/feature_gates.h"

#include <gtest/gtest.h>

#include <map>

#include "base/log_capture_test_util.h"

namespace pr::cluster {
namespace {

struct Outcome {
  CborSwitches switches;
  std::vector<std::string> lines;
};

Outcome Read(const std::map<std::string, std::string>& env) {
  Outcome out;
  LogCapture log;
  out.switches = ReadFeatureGates([&](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  });
  out.lines = std::move(log.lines);
  return out;
}

TEST(FeatureGatesTest, BooleanValues) {
  struct Case {
    const char* allow;
    const char* prefer;
    bool want_allow;
    bool want_prefer;
  } cases[] = {
      {"true", "1", true, true},      {"T", "TRUE", true, true}, {"True", "t", true, true},
      {"false", "true", false, true}, {"0", "F", false, false},  {"FALSE", "False", false, false},
      {"f", "true", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.allow) + " " + c.prefer);
    Outcome out = Read(
        {{"KUBE_FEATURE_ClientsAllowCBOR", c.allow}, {"KUBE_FEATURE_ClientsPreferCBOR", c.prefer}});
    EXPECT_EQ(c.want_allow, out.switches.allow);
    EXPECT_EQ(c.want_prefer, out.switches.prefer);
    EXPECT_TRUE(out.lines.empty());
  }
  Outcome none = Read({});
  EXPECT_FALSE(none.switches.allow);
  EXPECT_FALSE(none.switches.prefer);
  EXPECT_TRUE(none.lines.empty());
}

TEST(FeatureGatesTest, BadValuesLeaveTheSwitchOffAndLogAnError) {
  Outcome out = Read({{"KUBE_FEATURE_ClientsAllowCBOR", "yes"},
                      {"KUBE_FEATURE_ClientsPreferCBOR", "true"},
                      {"KUBE_FEATURE_WatchListClient", ""},
                      {"KUBE_FEATURE_InOrderInformers", "on\"x"},
                      {"KUBE_FEATURE_SomethingElse", "bad"}});
  EXPECT_FALSE(out.switches.allow);
  EXPECT_TRUE(out.switches.prefer);
  ASSERT_EQ(3u, out.lines.size());
  auto after_source = [](const std::string& line) { return line.substr(line.find("] ") + 2); };
  EXPECT_EQ('E', out.lines[0][0]);
  EXPECT_EQ(
      "\"Unhandled Error\" err=\"cannot set feature gate \\\"ClientsAllowCBOR\\\" to \\\"yes\\\", "
      "due to strconv.ParseBool: parsing \\\"yes\\\": invalid syntax\"\n",
      after_source(out.lines[0]));
  EXPECT_EQ(
      "\"Unhandled Error\" err=\"cannot set feature gate \\\"InOrderInformers\\\" to "
      "\\\"on\\\\\\\"x\\\", due to strconv.ParseBool: parsing \\\"on\\\\\\\"x\\\": invalid "
      "syntax\"\n",
      after_source(out.lines[1]));
  EXPECT_EQ(
      "\"Unhandled Error\" err=\"cannot set feature gate \\\"WatchListClient\\\" to \\\"\\\", "
      "due to strconv.ParseBool: parsing \\\"\\\": invalid syntax\"\n",
      after_source(out.lines[2]));
}

}  // namespace
}  // namespace pr::cluster
