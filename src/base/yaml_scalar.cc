/*
 * Sorts untagged plain YAML text into null, boolean, non-finite, number or string, and rewrites
 * numbers in JSON form. ResolvePlain compares the fixed words first, then tries prefixed octal and
 * hexadecimal integers, then decimal numbers, and takes whatever is left as a string. The helpers
 * keep no state, and a failed number match is no error: the text just falls through to the next
 * test.
 */
#include "base/yaml_scalar.h"

#include <string>
#include <string_view>
#include <vector>

#include "base/strings.h"

namespace pr::yaml_internal {
namespace {

// Empty input is refused so that a bare "0x" or "0o" is not taken as a number and ends up a
// string.
bool AllDigits(std::string_view s, int base) {
  if (s.empty()) return false;
  for (char c : s) {
    int value = HexDigitValue(c);
    if (value < 0 || value >= base) return false;
  }
  return true;
}

// Octal and hexadecimal integers become decimal text, digit by digit, so that no size limit
// applies (JSON numbers have none either).
std::string ToDecimal(std::string_view digits, int base) {
  std::vector<int> decimal{0};  // least significant digit first
  for (char c : digits) {
    int carry = HexDigitValue(c);
    // Multiplies the number so far by the base and adds the new digit: for "1F" in base 16, {1}
    // gives x = 31, which leaves 1 here and carries 3, so the result is {1, 3}, written "31".
    for (int& d : decimal) {
      int x = d * base + carry;
      d = x % 10;
      carry = x / 10;
    }
    // The carry can have two digits, as 9 * 16 + 15 = 159 carries 15, hence a loop.
    for (; carry > 0; carry /= 10) decimal.push_back(carry % 10);
  }
  while (decimal.size() > 1 && decimal.back() == 0) decimal.pop_back();
  std::string out;
  for (auto it = decimal.rbegin(); it != decimal.rend(); ++it) out += static_cast<char>('0' + *it);
  return out;
}

bool IsOneOf(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (text == w) return true;
  }
  return false;
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)? in JSON form, or "" when `t` is no such
// number.
std::string DecimalNumber(std::string_view t) {
  size_t i = 0;
  std::string out;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
    if (t[i] == '-') out += '-';
    ++i;
  }
  size_t int_start = i;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  std::string_view int_part = t.substr(int_start, i - int_start);
  bool has_dot = i < t.size() && t[i] == '.';
  std::string_view frac_part;
  if (has_dot) {
    size_t frac_start = ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    frac_part = t.substr(frac_start, i - frac_start);
  }
  if (int_part.empty() && frac_part.empty()) return "";
  std::string_view exponent;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    size_t exp_start = i++;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    size_t digits_start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == digits_start) return "";
    exponent = t.substr(exp_start, i - exp_start);
  }
  // Anything left over rejects the whole text: "1.2.3" stops at its second dot.
  if (i != t.size()) return "";
  // JSON allows no leading zeros: "+007" becomes "7", while "000" has no other digit and becomes
  // "0".
  size_t first_nonzero = int_part.find_first_not_of('0');
  out +=
      first_nonzero == std::string_view::npos ? "0" : std::string(int_part.substr(first_nonzero));
  if (has_dot) {
    out += '.';
    out += frac_part.empty() ? "0" : std::string(frac_part);
  }
  out += exponent;
  return out;
}

}  // namespace

PlainScalar ResolvePlain(std::string_view t) {
  if (IsOneOf(t, {"", "~", "null", "Null", "NULL"})) return {PlainKind::kNull, false, ""};
  if (IsOneOf(t, {"true", "True", "TRUE"})) return {PlainKind::kBool, true, ""};
  if (IsOneOf(t, {"false", "False", "FALSE"})) return {PlainKind::kBool, false, ""};
  if (IsOneOf(t, {".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF", "-.inf", "-.Inf", "-.INF",
                  ".nan", ".NaN", ".NAN"})) {
    return {PlainKind::kNonFinite, false, ""};
  }
  // The prefixes match in lower case and without a sign, so "0X1F" and "-0x1F" end up strings.
  if (t.starts_with("0o") && AllDigits(t.substr(2), 8)) {
    return {PlainKind::kNumber, false, ToDecimal(t.substr(2), 8)};
  }
  if (t.starts_with("0x") && AllDigits(t.substr(2), 16)) {
    return {PlainKind::kNumber, false, ToDecimal(t.substr(2), 16)};
  }
  if (std::string number = DecimalNumber(t); !number.empty()) {
    return {PlainKind::kNumber, false, std::move(number)};
  }
  return {PlainKind::kString, false, ""};
}

}  // namespace pr::yaml_internal
