// YAML documents as JSON values: the reader (an adapter over yaml-cpp, the only unit that
// includes it) and a hand-written block-style writer.
//
// The reader takes the first document of a YAML stream (JSON is YAML, so JSON documents read
// too) and resolves plain scalars by the YAML 1.2 core schema: null, ~, Null, NULL and the empty
// value are null; true/True/TRUE/false/False/FALSE are booleans; integers (decimal, 0o octal,
// 0x hexadecimal) and decimal fractions are numbers; everything else, and every quoted scalar, is
// a string. Words that YAML 1.1 read as booleans (yes, no, on, off) stay strings. Mapping keys
// are kept as texts, in document order, repeats included. Aliases are expanded.
#ifndef PUBLISH_ROUTE_BASE_YAML_H_
#define PUBLISH_ROUTE_BASE_YAML_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/yaml_writer.h"  // WriteYaml, the writer half

namespace pr {

// Collections may nest at most this deep, aliases expanded; deeper documents are refused so
// that no document can exhaust the stack of the reader or of the code that walks the result.
inline constexpr int kMaxYamlDepth = 500;

// Parses the first document of `text`; a stream without any document gives null. Numbers come
// out in JSON form (decimal, no "+", no leading zeros). Errors read "yaml: line N: description"
// (1-based line) or "yaml: description" where no line is known; among them a syntax error,
// nesting beyond kMaxYamlDepth, a key that is not a scalar, an alias to an anchor that is not
// complete, a scalar that does not fit its explicit tag, and ".inf"/".nan", which JSON cannot
// hold.
Result<JsonValue> ParseYaml(std::string_view text);

// Every document of the stream `text`, in order, each read as by ParseYaml (anchors and the
// alias limit apply per document; an empty document between "---" lines gives null). A stream
// without any document gives an empty list. Errors as for ParseYaml, with lines counted from
// the start of the stream; any error fails the whole stream.
Result<std::vector<JsonValue>> ParseYamlStream(std::string_view text);

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_YAML_H_
