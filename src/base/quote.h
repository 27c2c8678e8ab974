// Text forms of the message placeholders: "%q" (Quote), "%v" of a list (FormatList), "%U".
#ifndef PUBLISH_ROUTE_BASE_QUOTE_H_
#define PUBLISH_ROUTE_BASE_QUOTE_H_

#include <string>
#include <string_view>
#include <vector>

namespace pr {

// `text` in double quotes: backslash before '"' and '\\'; \a \b \f \n \r \t \v for those
// controls; \xHH (lower-case hex) for other controls, DEL and each byte of invalid UTF-8;
// \uHHHH or \UHHHHHHHH for other non-printable characters; printable characters (Unicode
// letters, marks, numbers, punctuation, symbols, and the ASCII blank: IsPrintable in
// base/unicode.h) unchanged.
std::string Quote(std::string_view text);

// Items inside square brackets, separated by single blanks: [a b c].
std::string FormatList(const std::vector<std::string>& items);

// "U+" and the code point in at least four upper-case hex digits: U+001B, U+1F600.
std::string FormatCodePoint(char32_t code_point);

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_QUOTE_H_
