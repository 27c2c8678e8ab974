// JSON values, as the reader (base/json_reader.h) gives them and the writer
// (base/json_writer.h) takes them.
//
// JsonValue keeps what the record readers need and generic libraries drop: members in document
// order with repeated keys kept, and numbers as their exact source text, so integers can be told
// from fractions and out-of-range values.
#ifndef PUBLISH_ROUTE_BASE_JSON_H_
#define PUBLISH_ROUTE_BASE_JSON_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace pr {

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  Kind kind = Kind::kNull;
  bool boolean = false;
  std::string text;  // kString: the decoded string; kNumber: the number exactly as written
  std::vector<JsonValue> items;                            // kArray
  std::vector<std::pair<std::string, JsonValue>> members;  // kObject, in order, repeats kept

  bool is_null() const { return kind == Kind::kNull; }
  // The last member named `key` (exact match), or nullptr.
  const JsonValue* Find(std::string_view key) const;
  // Structural equality: same kind, same texts, same items and members in the same order.
  bool operator==(const JsonValue&) const = default;

  static JsonValue Null() { return {}; }
  static JsonValue Bool(bool b);
  static JsonValue String(std::string s);
  static JsonValue Number(std::string literal);
  static JsonValue Array(std::vector<JsonValue> items = {});
  static JsonValue Object(std::vector<std::pair<std::string, JsonValue>> members = {});
};

// The words messages use for a value's kind: "null", "a boolean", "a number", "a string", and
// "an array" / "an object", or in YAML's words (a document read by base/yaml.h) "a list" /
// "a mapping".
enum class KindWords { kJson, kYaml };
std::string_view KindName(JsonValue::Kind kind, KindWords words = KindWords::kJson);

// The number as a 64-bit signed integer when it is written in integer form (no fraction, no
// exponent) and in range; nullopt otherwise.
std::optional<int64_t> JsonNumberAsInt64(const JsonValue& number);

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_JSON_H_
