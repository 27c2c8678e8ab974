// JsonValue trees from the events of YamlReader. The open collections live on an explicit
// stack, so building never recurses, whatever the document's depth.
#include "base/yaml.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/quote.h"

namespace pr {
namespace {

Error LineError(int line, const std::string& message) {
  return Error("yaml: line " + std::to_string(line) + ": " + message);
}

Result<JsonValue> ScalarValue(const YamlReader& reader) {
  const YamlScalar& s = reader.scalar();
  switch (s.type) {
    case YamlScalarType::kNull:
      return JsonValue::Null();
    case YamlScalarType::kBool:
      return JsonValue::Bool(s.boolean);
    case YamlScalarType::kNumber:
      return JsonValue::Number(std::string(s.number));
    case YamlScalarType::kNonFinite:
      return LineError(reader.line(), Quote(s.text) + " has no JSON form");
    case YamlScalarType::kString:
      break;
  }
  return JsonValue::String(std::string(s.text));
}

// Keys stay texts as written ("1.0: x" keeps the key "1.0"); only a plain null is "null".
std::string KeyText(const YamlScalar& s) {
  return s.type == YamlScalarType::kNull ? "null" : std::string(s.text);
}

}  // namespace

Result<JsonValue> ReadYamlValue(YamlReader& reader, YamlEvent first) {
  struct Open {
    JsonValue value;
    std::optional<std::string> key;  // mappings: the key whose value comes next
  };
  std::vector<Open> open;
  for (YamlEvent event = first;;) {
    std::optional<JsonValue> done;  // a node complete with this event
    switch (event) {
      case YamlEvent::kMappingStart:
        open.push_back(Open{JsonValue::Object(), std::nullopt});
        break;
      case YamlEvent::kSequenceStart:
        open.push_back(Open{JsonValue::Array(), std::nullopt});
        break;
      case YamlEvent::kMappingEnd:
      case YamlEvent::kSequenceEnd:
        done = std::move(open.back().value);
        open.pop_back();
        break;
      case YamlEvent::kScalar: {
        if (!open.empty() && open.back().value.kind == JsonValue::Kind::kObject &&
            !open.back().key) {
          open.back().key = KeyText(reader.scalar());
          break;
        }
        Result<JsonValue> value = ScalarValue(reader);
        if (!value.ok()) return value.error();
        done = std::move(*value);
        break;
      }
    }
    if (done) {
      if (open.empty()) return std::move(*done);
      Open& top = open.back();
      if (top.value.kind == JsonValue::Kind::kArray) {
        top.value.items.push_back(std::move(*done));
      } else {
        top.value.members.emplace_back(std::move(*top.key), std::move(*done));
        top.key.reset();
      }
    }
    Result<YamlEvent> next = reader.Next();
    if (!next.ok()) return next.error();
    event = *next;
  }
}

namespace {

// The document's root node as a JsonValue.
Result<JsonValue> ReadRoot(YamlReader& reader) {
  Result<YamlEvent> first = reader.Next();
  if (!first.ok()) return first.error();
  return ReadYamlValue(reader, *first);
}

}  // namespace

Result<JsonValue> ParseYaml(std::string_view text) {
  // Only the first document counts; the rest of the stream is not even parsed.
  YamlReader reader(text);
  Result<bool> found = reader.NextDocument();
  if (!found.ok()) return found.error();
  if (!*found) return JsonValue::Null();
  return ReadRoot(reader);
}

Result<std::vector<JsonValue>> ParseYamlStream(std::string_view text) {
  YamlReader reader(text);
  std::vector<JsonValue> documents;
  for (;;) {
    Result<bool> found = reader.NextDocument();
    if (!found.ok()) return found.error();
    if (!*found) return documents;
    Result<JsonValue> value = ReadRoot(reader);
    if (!value.ok()) return value.error();
    documents.push_back(std::move(*value));
  }
}

}  // namespace pr
