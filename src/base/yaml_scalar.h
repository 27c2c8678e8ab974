// Resolution of plain YAML scalars (YAML 1.2 core schema), shared by the YAML reader and
// writer: the reader gives the scalar its type, the writer quotes every string that would not
// read back as a string.
#ifndef PUBLISH_ROUTE_BASE_YAML_SCALAR_H_
#define PUBLISH_ROUTE_BASE_YAML_SCALAR_H_

#include <string>
#include <string_view>

namespace pr::yaml_internal {

enum class PlainKind { kNull, kBool, kNumber, kNonFinite, kString };

struct PlainScalar {
  PlainKind kind = PlainKind::kString;
  bool boolean = false;  // kBool
  std::string number;    // kNumber: JSON form (decimal, no "+", no leading zeros)
};

// The type of an untagged plain scalar: null (empty, ~, null, Null, NULL), boolean
// (true/false in three spellings), number (decimal, 0o octal and 0x hexadecimal integers of any
// size, decimal fractions with optional exponent), non-finite (.inf, -.inf, .nan in their
// spellings), else string.
PlainScalar ResolvePlain(std::string_view text);

}  // namespace pr::yaml_internal

#endif  // PUBLISH_ROUTE_BASE_YAML_SCALAR_H_
