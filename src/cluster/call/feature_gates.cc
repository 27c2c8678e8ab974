/*
 * Reads the known feature variables and keeps the values of the two CBOR ones. ReadFeatureGates
 * does the parsing and logs bad values; ProcessCborSwitches wraps it so that this happens once for
 * a system.
 */
#include "cluster/call/feature_gates.h"

#include <fmt/format.h>

#include <optional>
#include <string_view>

#include "base/log.h"
#include "base/quote.h"

namespace pr::cluster {
namespace {

// Matched exactly, so other mixtures of case such as "tRUE" are rejected.
constexpr std::string_view kTrue[] = {"1", "t", "T", "TRUE", "true", "True"};
constexpr std::string_view kFalse[] = {"0", "f", "F", "FALSE", "false", "False"};

std::optional<bool> ParseBool(std::string_view text) {
  for (std::string_view t : kTrue) {
    if (text == t) return true;
  }
  for (std::string_view f : kFalse) {
    if (text == f) return false;
  }
  return std::nullopt;
}

}  // namespace

CborSwitches ReadFeatureGates(System& system) {
  // The order here is also the order of the error lines when several values are bad.
  static constexpr const char* kNames[] = {
      "ClientsAllowCBOR",        "ClientsPreferCBOR",
      "InOrderInformers",        "InOrderInformersBatchProcess",
      "InformerResourceVersion", "WatchListClient",
  };
  CborSwitches switches;
  for (const char* name : kNames) {
    std::optional<std::string> value = system.LookupEnv(fmt::format("KUBE_FEATURE_{}", name));
    // Only an unset variable is skipped silently; an empty one goes on to ParseBool and is logged
    // as invalid.
    if (!value) continue;
    std::optional<bool> on = ParseBool(*value);
    if (!on) {
      Error err(
          fmt::format("cannot set feature gate {} to {}, due to strconv.ParseBool: parsing "
                      "{}: invalid syntax",
                      Quote(name), Quote(*value), Quote(*value)));
      PR_LOG_ERROR_S("Unhandled Error", {}, &err);
      // A bad value costs only its own switch, and the remaining names are still read.
      continue;
    }
    // Wrapped in a string_view to compare the characters and not the pointers.
    if (std::string_view(name) == "ClientsAllowCBOR") switches.allow = *on;
    if (std::string_view(name) == "ClientsPreferCBOR") switches.prefer = *on;
  }
  return switches;
}

const CborSwitches& ProcessCborSwitches(System& system) {
  // The error lines are written while the value is being made, so later calls do not repeat them.
  return system.Shared<CborSwitches>(
      [&] { return std::make_unique<CborSwitches>(ReadFeatureGates(system)); });
}

}  // namespace pr::cluster
