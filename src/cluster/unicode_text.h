// Small helpers for texts that come from the server or go into requests: trimming Unicode
// white space, checking for valid UTF-8 without control characters, ASCII lower case.
#ifndef PUBLISH_ROUTE_CLUSTER_UNICODE_TEXT_H_
#define PUBLISH_ROUTE_CLUSTER_UNICODE_TEXT_H_

#include <string>
#include <string_view>

namespace pr::cluster {

// `text` without the Unicode white space (the White_Space property: tab to carriage return,
// blank, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) at
// both ends. Bytes that are not valid UTF-8 are never trimmed.
std::string_view TrimUnicodeSpace(std::string_view text);

// Whether `text` is valid UTF-8 and holds no control character (U+0000 to U+001F, U+007F to
// U+009F).
bool IsValidUtf8WithoutControls(std::string_view text);

// `text` with the ASCII letters A to Z in lower case; every other byte unchanged.
std::string LowerAscii(std::string_view text);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_UNICODE_TEXT_H_
