// The JSON writer: compact JSON text from JsonValue or written value by value.
#ifndef PUBLISH_ROUTE_BASE_JSON_WRITER_H_
#define PUBLISH_ROUTE_BASE_JSON_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace pr {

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

#endif  // PUBLISH_ROUTE_BASE_JSON_WRITER_H_
