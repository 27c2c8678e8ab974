/*
 * Implements the wire formats behind the Serializer interface, all of them going through JSON. For
 * writing, a record first renders itself as compact JSON, which is then emitted as it is or parsed
 * and laid out again as indented JSON or YAML. For reading, Parse yields a JsonValue and Options
 * tells the reader how strict to be with it. The protobuf serializer fails in both directions. The
 * serializers hold no changing state, so one instance can fill several slots of an entry.
 */
#include "api/scheme/serializers.h"

#include <fmt/format.h>

#include <typeindex>

#include "api/scheme/scheme.h"
#include "base/json.h"
#include "base/json_reader.h"
#include "base/json_writer.h"
#include "base/yaml.h"

namespace pr::scheme {
namespace {

std::string CompactJson(const meta::Object& obj) {
  JsonWriter writer;
  obj.WriteJson(writer);
  return writer.Take();
}

class JsonSerializer : public Serializer {
 public:
  explicit JsonSerializer(JsonStyle style) : style_(style) {}

  Result<void> Write(const meta::Object& obj, std::string& out) const override {
    std::string compact = CompactJson(obj);
    if (style_ != JsonStyle::kPretty) {
      out += compact;
      out += '\n';  // the document ends with one line feed, as a stream of documents would
      return Ok();
    }
    // Indenting goes through the parsed form so it follows exactly what the record wrote.
    Result<JsonValue> parsed = ParseJson(compact);
    // Leaves out untouched if the record's own JSON does not parse. The compact styles above skip
    // this check, as they never parse what they write.
    if (!parsed.ok()) return parsed.error();
    out += WriteJsonPretty(*parsed);
    return Ok();
  }

  Result<JsonValue> Parse(std::string_view data) const override { return ParseJson(data); }

  meta::ReadOptions Options() const override {
    // Strictness does not affect Parse; it travels in these options. The pretty style therefore
    // reads leniently.
    return meta::ReadOptions{style_ == JsonStyle::kStrict};
  }

 private:
  JsonStyle style_;
};

class YamlSerializer : public Serializer {
 public:
  explicit YamlSerializer(bool strict) : strict_(strict) {}

  Result<void> Write(const meta::Object& obj, std::string& out) const override {
    // YAML has no writer on the records themselves, so a key added to a record's WriteJson shows
    // up here without further work.
    Result<JsonValue> parsed = ParseJson(CompactJson(obj));
    if (!parsed.ok()) return parsed.error();
    out += WriteYaml(*parsed);
    return Ok();
  }

  Result<JsonValue> Parse(std::string_view data) const override { return ParseYaml(data); }

  meta::ReadOptions Options() const override { return meta::ReadOptions{strict_}; }

 private:
  bool strict_;
};

class ProtobufSerializer : public Serializer {
 public:
  Result<void> Write(const meta::Object& obj, std::string&) const override {
    return Error(fmt::format("protobuf: {} has no protobuf form and cannot be encoded",
                             NotedTypeName(typeid(obj))));
  }

  Result<JsonValue> Parse(std::string_view data) const override {
    return Error(fmt::format(
        "protobuf: no record type has a protobuf form; {} bytes of protobuf cannot be decoded",
        data.size()));
  }

  meta::ReadOptions Options() const override { return meta::ReadOptions{}; }
};

// Starts a new line at the given level: depth 2 gives a line feed and four blanks.
void AppendIndent(std::string& out, int depth) {
  out += '\n';
  out.append(static_cast<size_t>(depth) * 2, ' ');
}

// Appends value at the cursor; the caller has already indented its first line. For {"a":[1]} at
// depth 0, the key gets two blanks, the 1 gets four, the ] returns to two and the } to none.
void AppendPretty(const JsonValue& value, int depth, std::string& out) {
  switch (value.kind) {
    case JsonValue::Kind::kObject:
      // Without this early return an empty object would be split over two lines.
      if (value.members.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      for (size_t i = 0; i < value.members.size(); ++i) {
        if (i > 0) out += ',';
        AppendIndent(out, depth + 1);
        AppendJsonString(out, value.members[i].first);
        out += ": ";
        AppendPretty(value.members[i].second, depth + 1, out);
      }
      AppendIndent(out, depth);
      out += '}';
      return;
    case JsonValue::Kind::kArray:
      if (value.items.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      for (size_t i = 0; i < value.items.size(); ++i) {
        if (i > 0) out += ',';
        AppendIndent(out, depth + 1);
        AppendPretty(value.items[i], depth + 1, out);
      }
      AppendIndent(out, depth);
      out += ']';
      return;
    default:
      // Scalars have no layout, so the compact writer handles them and escaping stays the same in
      // both forms.
      out += WriteJsonCompact(value);
      return;
  }
}

}  // namespace

std::string WriteJsonPretty(const JsonValue& value) {
  std::string out;
  AppendPretty(value, 0, out);
  return out;
}

std::shared_ptr<const Serializer> NewJsonSerializer(JsonStyle style) {
  return std::make_shared<JsonSerializer>(style);
}

std::shared_ptr<const Serializer> NewYamlSerializer(bool strict) {
  return std::make_shared<YamlSerializer>(strict);
}

std::shared_ptr<const Serializer> NewProtobufSerializer() {
  return std::make_shared<ProtobufSerializer>();
}

}  // namespace pr::scheme
