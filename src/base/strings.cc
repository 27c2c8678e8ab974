/*
 * Locale-independent text helpers working byte by byte. The trim functions return views into the
 * caller's storage, valid only while it lives, whereas LowerAscii builds a new string. Lowering
 * and comparing share one folding function, so they agree on which letters count.
 */
#include "base/strings.h"

#include <cstring>

#include "base/unicode.h"

namespace pr {
namespace {

// Not std::tolower: that one follows the C locale, these texts are protocol ASCII.
char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

}  // namespace

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ToLower(c);
  return out;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLower(a[i]) != ToLower(b[i])) return false;
  }
  return true;
}

std::string_view TrimLeft(std::string_view text, std::string_view set) {
  size_t begin = text.find_first_not_of(set);
  return begin == std::string_view::npos ? std::string_view() : text.substr(begin);
}

std::string_view TrimRight(std::string_view text, std::string_view set) {
  size_t end = text.find_last_not_of(set);
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string_view Trim(std::string_view text, std::string_view set) {
  return TrimRight(TrimLeft(text, set), set);
}

std::string_view TrimUnicodeSpace(std::string_view text) {
  while (!text.empty()) {
    Utf8Char first = DecodeUtf8At(text, 0);
    if (first.width == 0 || !IsWhiteSpace(first.code_point)) break;
    text.remove_prefix(first.width);
  }
  while (!text.empty()) {
    // Step back to the start of the last character: at most 4 bytes, over continuation bytes.
    size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (text[start] & 0xc0) == 0x80) --start;
    Utf8Char last = DecodeUtf8At(text, start);
    // The decoded character must end exactly where the text does. In a blank followed by a stray
    // 0x80, the step back lands on the blank, whose width 1 is not the 2 bytes left, so nothing is
    // cut.
    if (last.width != text.size() - start || !IsWhiteSpace(last.code_point)) break;
    text.remove_suffix(last.width);
  }
  return text;
}

Result<int64_t> ParseInteger(std::string_view text, int64_t min, int64_t max) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return Error("invalid syntax");
  // Checking all characters first lets bad syntax win over range: twenty nines followed by "x" is
  // invalid syntax, not out of range.
  for (char c : text) {
    if (c < '0' || c > '9') return Error("invalid syntax");
  }
  // The magnitude, as far as it can be told from the limits: more is out of range anyway.
  uint64_t magnitude = 0;
  bool overflow = false;
  for (char c : text) {
    // The flag must stick, since the builtins store the wrapped result: 184467440737095516160
    // wraps to 0 at its twentieth digit, and the final 0 would otherwise make it parse as 0.
    overflow = overflow || __builtin_mul_overflow(magnitude, uint64_t{10}, &magnitude) ||
               __builtin_add_overflow(magnitude, uint64_t(c - '0'), &magnitude);
  }
  constexpr uint64_t kLargest = uint64_t{std::numeric_limits<int64_t>::max()};
  // A negative number may reach 2^63, one more than the positive limit; negating it in unsigned
  // arithmetic avoids signed overflow.
  if (overflow || magnitude > kLargest + (negative ? 1 : 0)) return Error("value out of range");
  const int64_t value =
      negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  if (value < min || value > max) return Error("value out of range");
  return value;
}

bool IsHttpTokenChar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminating NUL, so without the zero test NUL would count as a token
  // character.
  return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendHex(std::string& out, uint32_t value, int digits, HexCase letter_case) {
  const char* hex = letter_case == HexCase::kUpper ? "0123456789ABCDEF" : "0123456789abcdef";
  // With 4 digits the shifts are 12, 8, 4 and 0, so 0x1b gives 0, 0, 1, b. `digits` must not
  // exceed 8, or the shift would reach the width of `value`.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out.push_back(hex[(value >> shift) & 0xF]);
  }
}

}  // namespace pr
