// JSON values and what they say.
#include "base/json.h"

#include <string>
#include <utility>

#include "base/strings.h"

namespace pr {

// The switch has no default label, so compilers can warn when a Kind is added; the last return
// covers a value outside the enum. Only the container names depend on the choice of words.
std::string_view KindName(JsonValue::Kind kind, KindWords words) {
  const bool yaml = words == KindWords::kYaml;
  switch (kind) {
    case JsonValue::Kind::kNull:
      return "null";
    case JsonValue::Kind::kBool:
      return "a boolean";
    case JsonValue::Kind::kNumber:
      return "a number";
    case JsonValue::Kind::kString:
      return "a string";
    case JsonValue::Kind::kArray:
      return yaml ? "a list" : "an array";
    case JsonValue::Kind::kObject:
      return yaml ? "a mapping" : "an object";
  }
  return "a value";
}

// Searches from the back, so of duplicate keys the last one wins: in {"a":1,"a":2} Find("a") gives
// 2. The pointer refers into members and may dangle once that vector changes.
const JsonValue* JsonValue::Find(std::string_view key) const {
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->first == key) return &it->second;
  }
  return nullptr;
}

JsonValue JsonValue::Bool(bool b) {
  JsonValue v;
  v.kind = Kind::kBool;
  v.boolean = b;
  return v;
}

JsonValue JsonValue::String(std::string s) {
  JsonValue v;
  v.kind = Kind::kString;
  v.text = std::move(s);
  return v;
}

// The literal is stored unchecked, and the writer later copies it out as it is, so it must already
// be a valid JSON number.
JsonValue JsonValue::Number(std::string literal) {
  JsonValue v;
  v.kind = Kind::kNumber;
  v.text = std::move(literal);
  return v;
}

JsonValue JsonValue::Array(std::vector<JsonValue> items) {
  JsonValue v;
  v.kind = Kind::kArray;
  v.items = std::move(items);
  return v;
}

JsonValue JsonValue::Object(std::vector<std::pair<std::string, JsonValue>> members) {
  JsonValue v;
  v.kind = Kind::kObject;
  v.members = std::move(members);
  return v;
}

// Accepts plain integer literals only: "-12" gives -12, while "1.0", "1e3" and "007" give nullopt,
// as does a value that ParseInteger refuses.
std::optional<int64_t> JsonNumberAsInt64(const JsonValue& number) {
  if (number.kind != JsonValue::Kind::kNumber) return std::nullopt;
  std::string_view s = number.text;
  std::string_view digits = s.substr(!s.empty() && s[0] == '-' ? 1 : 0);
  if (digits.empty() || (digits[0] == '0' && digits.size() > 1)) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  Result<int64_t> value = ParseInteger(s);
  if (!value.ok()) return std::nullopt;
  return *value;
}

}  // namespace pr
