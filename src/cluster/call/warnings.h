// Server warnings: the Warning header values of an answer and the log lines they give.
//
// A Warning value is a list of warnings separated by ",": a 3-digit code, one blank, an agent,
// one blank, a double-quoted text (backslash escapes the next character), and optionally a
// double-quoted date. The text may be one RFC 2047 encoded word.
#ifndef PUBLISH_ROUTE_CLUSTER_CALL_WARNINGS_H_
#define PUBLISH_ROUTE_CLUSTER_CALL_WARNINGS_H_

#include <string>
#include <string_view>
#include <vector>

namespace pr::cluster {

struct Warning {
  int code = 0;
  std::string agent;
  std::string text;  // decoded
  bool operator==(const Warning&) const = default;
};

// The warnings of one header value, in order, up to the first malformed one (which ends the
// reading of the value and is itself dropped without a report).
std::vector<Warning> ParseWarningValue(std::string_view value);

// The warnings of all the given header values, in order.
std::vector<Warning> ParseWarnings(const std::vector<std::string>& values);

// For each warning of code 299 with a non-empty text, in order: a structured information log
// line whose message is "Warning: " and the text. Other warnings are ignored.
void ReportWarnings(const std::vector<Warning>& warnings);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CALL_WARNINGS_H_
