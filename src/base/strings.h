// Small text helpers shared by the parsers of URLs, headers, variables and server texts: the
// one home of trimming and of decimal integer parsing.
#ifndef PUBLISH_ROUTE_BASE_STRINGS_H_
#define PUBLISH_ROUTE_BASE_STRINGS_H_

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "base/error.h"

namespace pr {

// `text` with the ASCII letters A to Z in lower case; every other byte unchanged.
std::string LowerAscii(std::string_view text);

// Whether `a` and `b` are equal when ASCII letters A to Z count as a to z; other bytes, NUL
// included, must be the same.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// The byte sets trimmed most: blank and tab (HTTP's optional white space), and the ASCII
// white space (blank, \t, \n, \v, \f, \r).
inline constexpr std::string_view kBlanks = " \t";
inline constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";

// `text` without the bytes of `set` at its start, at its end, or at both ends.
std::string_view TrimLeft(std::string_view text, std::string_view set);
std::string_view TrimRight(std::string_view text, std::string_view set);
std::string_view Trim(std::string_view text, std::string_view set);

// `text` without the Unicode white space (the White_Space property: tab to carriage return,
// blank, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) at
// both ends. Bytes that are not valid UTF-8 are never trimmed.
std::string_view TrimUnicodeSpace(std::string_view text);

// A decimal integer: an optional "+" or "-", then one or more digits and nothing else, within
// [min, max]. Fails with "invalid syntax" or "value out of range"; callers say what they read.
Result<int64_t> ParseInteger(std::string_view text,
                             int64_t min = std::numeric_limits<int64_t>::min(),
                             int64_t max = std::numeric_limits<int64_t>::max());

// Whether `c` is an HTTP token character (RFC 7230 tchar): an ASCII letter or digit, or one of
// !#$%&'*+-.^_`|~ .
bool IsHttpTokenChar(unsigned char c);

// The value of the hex digit `c` (0-9, a-f, A-F), or -1 for any other byte.
int HexDigitValue(char c);

enum class HexCase { kLower, kUpper };

// Appends the low `digits` hex digits of `value` to `out`, most significant first, zeros in
// front as needed: AppendHex(out, 0x1b, 4, HexCase::kUpper) appends "001B".
void AppendHex(std::string& out, uint32_t value, int digits, HexCase letter_case);

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_STRINGS_H_
