// Small ASCII text helpers shared by the parsers of URLs, headers and server texts.
#ifndef PUBLISH_ROUTE_BASE_STRINGS_H_
#define PUBLISH_ROUTE_BASE_STRINGS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace pr {

// `text` with the ASCII letters A to Z in lower case; every other byte unchanged.
std::string LowerAscii(std::string_view text);

// Whether `a` and `b` are equal when ASCII letters A to Z count as a to z; other bytes, NUL
// included, must be the same.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// `text` without blanks and tabs at both ends.
std::string_view TrimBlanks(std::string_view text);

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
