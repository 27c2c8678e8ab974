// JSON values, the JSON reader (an adapter over RapidJSON) and the hand-written JSON writer.
//
// JsonValue keeps what the record readers need and generic libraries drop: members in document
// order with repeated keys kept, and numbers as their exact source text, so integers can be told
// from fractions and out-of-range values. Nesting deeper than kMaxJsonDepth is a parse error, so
// no hostile document can exhaust the stack.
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

inline constexpr int kMaxJsonDepth = 10000;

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

// Parses one JSON document (surrounding white space allowed; anything else after the value is
// an error). Errors name the problem and its byte offset, e.g.
// "invalid JSON at offset 3: invalid value". String escapes are decoded (a lone surrogate
// escape is an error); other bytes of a string are kept as they are, even invalid UTF-8, which
// the writer later turns into \ufffd. Numbers are kept as written; only a number beyond the
// range of a double (such as 1e400) is refused, by the underlying reader ("number too large").
Result<JsonValue> ParseJson(std::string_view text);

// The number as a 64-bit signed integer when it is written in integer form (no fraction, no
// exponent) and in range; nullopt otherwise.
std::optional<int64_t> JsonNumberAsInt64(const JsonValue& number);

// Compact JSON text of `value` (no final line feed), strings escaped as by JsonWriter.
std::string WriteJsonCompact(const JsonValue& value);

// Streaming writer of compact JSON. The caller keeps the structure well formed; the writer
// places "," and ":" itself. String escaping: \" \\ \b \f \n \r \t, other bytes below 0x20 as
// \u00hh, '<' '>' '&' as \u003c \u003e \u0026, U+2028/U+2029 as \u2028/\u2029, each byte of
// invalid UTF-8 as \ufffd; everything else unchanged.
class JsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view key);
  void String(std::string_view value);
  void Int(int64_t value);
  void Bool(bool value);
  void Null();
  // Writes an already valid JSON text (compact form expected) as one value.
  void Raw(std::string_view json);
  void Value(const JsonValue& value);

  const std::string& text() const { return out_; }
  std::string Take() { return std::move(out_); }

 private:
  void BeforeValue();
  std::string out_;
  std::vector<bool> first_;  // per open container: no element written yet
  bool after_key_ = false;
};

// Appends `value` as a JSON string literal with the escaping rules above.
void AppendJsonString(std::string& out, std::string_view value);

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_JSON_H_
