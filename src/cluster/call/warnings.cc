/*
 * Turns Warning header values into records and writes some of them to the log. ParseWarnings
 * starts afresh on each value, and ParseWarningValue calls ReadWarning repeatedly, each call
 * handing back the rest of the text for the next. The first failure ends that value alone; the
 * warnings already read are kept.
 */
#include "cluster/call/warnings.h"

#include <cctype>
#include <optional>

#include "base/log.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "cluster/call/rfc2047.h"

namespace pr::cluster {
namespace {

bool IsThreeDigits(std::string_view code) {
  // isdigit is undefined for negative values other than EOF, and char may be signed, hence the
  // casts for header bytes above 0x7F.
  return code.size() == 3 && std::isdigit(static_cast<unsigned char>(code[0])) &&
         std::isdigit(static_cast<unsigned char>(code[1])) &&
         std::isdigit(static_cast<unsigned char>(code[2]));
}

// Reads the quoted text at the start of `input`; leaves the trimmed rest in `rest`.
std::optional<std::string> ReadQuoted(std::string_view input, std::string_view* rest) {
  if (input.empty() || input.front() != '"') return std::nullopt;
  std::string text;
  bool escaping = false;
  for (size_t i = 1; i < input.size(); ++i) {
    char c = input[i];
    if (escaping) {
      text.push_back(c);
      escaping = false;
    } else if (c == '\\') {
      escaping = true;
    } else if (c == '"') {
      *rest = TrimUnicodeSpace(input.substr(i + 1));
      return text;
    } else {
      text.push_back(c);
    }
  }
  return std::nullopt;  // no closing quote
}

// One warning at the start of `input`; on success `rest` holds what follows the "," after it.
std::optional<Warning> ReadWarning(std::string_view input, std::string_view* rest) {
  input = TrimUnicodeSpace(input);
  size_t blank1 = input.find(' ');
  if (blank1 == std::string_view::npos) return std::nullopt;
  size_t blank2 = input.find(' ', blank1 + 1);
  if (blank2 == std::string_view::npos) return std::nullopt;
  std::string_view code = input.substr(0, blank1);
  // Two blanks in a row make the agent empty: directly after a 3-digit code they sit at 3 and 4,
  // so the length is 4 - 3 - 1 = 0 and the warning is refused.
  std::string_view agent = input.substr(blank1 + 1, blank2 - blank1 - 1);
  std::string_view remainder = input.substr(blank2 + 1);
  if (!IsThreeDigits(code) || agent.empty() || !IsValidUtf8WithoutControls(agent)) {
    return std::nullopt;
  }
  std::optional<std::string> text = ReadQuoted(remainder, &remainder);
  if (!text) return std::nullopt;
  // A text that is no valid encoded word stays as written; a decoding failure is no parsing
  // failure.
  if (Result<std::string> decoded = DecodeEncodedWord(*text); decoded.ok()) {
    *text = std::move(decoded).value();
  }
  // The check comes after decoding because an encoded word can carry a control character:
  // =?utf-8?Q?ctl=01?= is plain ASCII as written but decodes to a text with byte 0x01.
  if (!IsValidUtf8WithoutControls(*text)) return std::nullopt;

  if (!remainder.empty() && remainder.front() == '"') {  // the date: skipped up to its quote
    size_t end = remainder.find('"', 1);
    if (end == std::string_view::npos) return std::nullopt;
    remainder = TrimUnicodeSpace(remainder.substr(end + 1));
  }
  if (!remainder.empty()) {
    if (remainder.front() != ',') return std::nullopt;
    remainder = TrimUnicodeSpace(remainder.substr(1));
  }
  *rest = remainder;
  return Warning{(code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0'), std::string(agent),
                 std::move(*text)};
}

}  // namespace

std::vector<Warning> ParseWarningValue(std::string_view value) {
  std::vector<Warning> warnings;
  while (!value.empty()) {
    // ReadWarning takes its input by value and sets value only on success. Each success consumes
    // at least a code, so the loop ends.
    std::optional<Warning> warning = ReadWarning(value, &value);
    if (!warning) break;
    warnings.push_back(std::move(*warning));
  }
  return warnings;
}

std::vector<Warning> ParseWarnings(const std::vector<std::string>& values) {
  std::vector<Warning> warnings;
  for (const std::string& value : values) {
    for (Warning& w : ParseWarningValue(value)) warnings.push_back(std::move(w));
  }
  return warnings;
}

void ReportWarnings(const std::vector<Warning>& warnings) {
  for (const Warning& w : warnings) {
    if (w.code == 299 && !w.text.empty()) PR_LOG_INFO_S("Warning: " + w.text, {});
  }
}

}  // namespace pr::cluster
