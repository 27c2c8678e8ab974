#include "cluster/call/feature_gates.h"

#include <gtest/gtest.h>

#include <map>

#include "base/fake_system_test_util.h"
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
  FakeSystem system;
  for (const auto& [name, value] : env) system.SetEnv(name, value);
  out.switches = ReadFeatureGates(system);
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

TEST(FeatureGatesTest, ReadOncePerSystem) {
  FakeSystem system;
  system.SetEnv("KUBE_FEATURE_ClientsAllowCBOR", "true");
  system.SetEnv("KUBE_FEATURE_ClientsPreferCBOR", "yes");
  LogCapture log;
  const CborSwitches& first = ProcessCborSwitches(system);
  EXPECT_TRUE(first.allow);
  EXPECT_FALSE(first.prefer);
  system.SetEnv("KUBE_FEATURE_ClientsAllowCBOR", "false");
  const CborSwitches& again = ProcessCborSwitches(system);
  EXPECT_EQ(&first, &again);
  EXPECT_TRUE(again.allow) << "the first reading holds for the system's life";
  EXPECT_EQ(1u, log.lines.size()) << "the bad value is reported once";

  FakeSystem other;  // another process reads its own environment
  EXPECT_FALSE(ProcessCborSwitches(other).allow);
}

}  // namespace
}  // namespace pr::cluster
