// The hand-written block-style YAML writer (the reader is base/yaml.h).
#ifndef PUBLISH_ROUTE_BASE_YAML_WRITER_H_
#define PUBLISH_ROUTE_BASE_YAML_WRITER_H_

#include <string>

#include "base/json.h"

namespace pr {

// Block-style YAML text of `value`, ending in a line break: mappings as "key: value" lines
// indented by two blanks per level, sequences as "- item" lines (inside a mapping at the
// mapping's indentation), empty collections as {} and []. A string is written plain when it
// reads back as the same string (also under YAML 1.1), else double-quoted with escapes;
// ParseYaml(WriteYaml(v)) gives v back. Invalid UTF-8 in strings becomes U+FFFD.
std::string WriteYaml(const JsonValue& value);

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_YAML_WRITER_H_
