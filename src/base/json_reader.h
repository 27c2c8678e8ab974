// The JSON reader: JSON text to JsonValue, over RapidJSON (base/json_reader.cc is its one
// adapter). Nesting deeper than kMaxJsonDepth is a parse error, so no hostile document can
// exhaust the stack.
#ifndef PUBLISH_ROUTE_BASE_JSON_READER_H_
#define PUBLISH_ROUTE_BASE_JSON_READER_H_

#include <string_view>

#include "base/error.h"
#include "base/json.h"

namespace pr {

inline constexpr int kMaxJsonDepth = 10000;

// Parses one JSON document (surrounding white space allowed; anything else after the value is
// an error). Errors name the problem and its byte offset, e.g.
// "invalid JSON at offset 3: invalid value". String escapes are decoded (a lone surrogate
// escape is an error); other bytes of a string are kept as they are, even invalid UTF-8, which
// the writer later turns into \ufffd. Numbers are kept as written; only a number beyond the
// range of a double (such as 1e400) is refused, by the underlying reader ("number too large").
Result<JsonValue> ParseJson(std::string_view text);

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_JSON_READER_H_
