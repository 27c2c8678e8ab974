// Unicode over UTF-8 text: the one strict decoding step, the general-category classes that
// decide what we print or write unescaped, and the check of texts from the server.
//
// The one user of utf8proc; the rest of the code sees code points as char32_t.
#ifndef PUBLISH_ROUTE_BASE_UNICODE_H_
#define PUBLISH_ROUTE_BASE_UNICODE_H_

#include <cstddef>
#include <string_view>

namespace pr {

// One decoded UTF-8 sequence: its code point and its length in bytes. `width` 0 marks an
// invalid sequence; callers then take a single byte, so every invalid byte is seen on its own.
struct Utf8Char {
  char32_t code_point = 0;
  size_t width = 0;
};

// The UTF-8 sequence that starts at `text[pos]` (pos < text.size()), decoded strictly: no
// overlong forms, no surrogates, nothing above U+10FFFF, no truncated tails.
Utf8Char DecodeUtf8At(std::string_view text, size_t pos);

// Whether `c` is a letter, mark, number, punctuation or symbol (general categories L, M, N, P,
// S). False for every value above U+10FFFF.
bool IsGraphic(char32_t c);

// Whether `c` is a separator: a space, line or paragraph separator (categories Zs, Zl, Zp).
bool IsSeparator(char32_t c);

// Whether `c` is printed unchanged by Quote: IsGraphic or the ASCII blank.
bool IsPrintable(char32_t c);

// Whether `text` is valid UTF-8 and holds no control character (U+0000 to U+001F, U+007F to
// U+009F).
bool IsValidUtf8WithoutControls(std::string_view text);

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_UNICODE_H_
