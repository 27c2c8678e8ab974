// Reading and writing the members of API records in their JSON form: the shared rules that
// every record reader follows, so each record only lists its keys and targets.
//
// Reading rules (lenient by default): keys match exactly (letter case counts); an unknown key
// is skipped with its value; a repeated key is read again over what the earlier one left (a
// scalar replaces, an object is applied member by member, an array replaces the list). "null"
// leaves texts, integers, booleans and nested records as they were and makes lists, maps and
// optional members absent. Integers accept only JSON numbers in integer form within the 64-bit
// signed range; booleans only true/false; texts only strings. ReadOptions::strict turns unknown
// and repeated keys into errors. Every error names the value and where it sits:
//   json: cannot read "10" into spec.routes[0].priority: expected an integer
#ifndef PUBLISH_ROUTE_API_META_JSON_FIELDS_H_
#define PUBLISH_ROUTE_API_META_JSON_FIELDS_H_

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/meta/object.h"
#include "base/error.h"
#include "base/json.h"
#include "base/json_writer.h"

namespace pr::meta {

// Where a value sits in the document being read, and how strictly to read it.
class ReadContext {
 public:
  // The context of a document's top value; `root_name` (e.g. "IngressRoute") names that value
  // in messages, since its path is empty.
  ReadContext(const ReadOptions& options, std::string root_name);

  ReadContext Member(std::string_view key) const;  // path "a.b"
  ReadContext Element(size_t index) const;         // path "a.b[3]"

  const ReadOptions& options() const { return *options_; }
  // The dotted path ("spec.routes[0]"), or the root name at the top.
  std::string Where() const;
  // "json: cannot read <value> into <where>: <problem>". Strings are shown quoted as by Quote,
  // numbers as written (both shortened past 40 bytes), arrays and objects as "an array" /
  // "an object".
  Error CannotRead(const JsonValue& value, std::string_view problem) const;

 private:
  const ReadOptions* options_;  // outlives every context made from it
  std::string root_name_;
  std::string path_;
};

// Single values. Each gives an error (CannotRead) for a value of the wrong type.
Result<void> ReadString(const JsonValue& json, const ReadContext& ctx, std::string* out);
Result<void> ReadInt64(const JsonValue& json, const ReadContext& ctx, int64_t* out);
Result<void> ReadInt32(const JsonValue& json, const ReadContext& ctx, int32_t* out);
Result<void> ReadBool(const JsonValue& json, const ReadContext& ctx, bool* out);
Result<void> ReadOptionalInt64(const JsonValue& json, const ReadContext& ctx,
                               std::optional<int64_t>* out);
Result<void> ReadOptionalBool(const JsonValue& json, const ReadContext& ctx,
                              std::optional<bool>* out);
// An object of strings read into the map (entries added or replaced; a null entry value gives
// ""); "null" empties the map.
Result<void> ReadStringMap(const JsonValue& json, const ReadContext& ctx,
                           std::map<std::string, std::string>* out);
// An array replaces the list; "null" makes it absent (or empty, for a plain vector).
Result<void> ReadStringList(const JsonValue& json, const ReadContext& ctx,
                            std::optional<std::vector<std::string>>* out);
Result<void> ReadStringList(const JsonValue& json, const ReadContext& ctx,
                            std::vector<std::string>* out);

// A nested record type: reads a JSON value over itself.
template <class R>
concept JsonReadable = requires(R& r, const JsonValue& json, const ReadContext& ctx) {
  { r.ReadJson(json, ctx) } -> std::same_as<Result<void>>;
};

// A record's member: its JSON key and how to read a value into its target. The key is not
// copied: pass a string literal. The target must outlive the field.
class JsonField {
 public:
  using ReadFn = std::function<Result<void>(const JsonValue& json, const ReadContext& ctx)>;

  JsonField(std::string_view key, ReadFn read) : key_(key), read_(std::move(read)) {}
  JsonField(std::string_view key, std::string* target);
  JsonField(std::string_view key, int64_t* target);
  JsonField(std::string_view key, int32_t* target);
  JsonField(std::string_view key, bool* target);
  JsonField(std::string_view key, std::optional<int64_t>* target);
  JsonField(std::string_view key, std::optional<bool>* target);
  JsonField(std::string_view key, std::map<std::string, std::string>* target);
  JsonField(std::string_view key, std::optional<std::vector<std::string>>* target);
  JsonField(std::string_view key, std::vector<std::string>* target);

  // A nested record: "null" leaves it as it was, an object is read over it.
  template <JsonReadable R>
  JsonField(std::string_view key, R* target)
      : key_(key), read_([target](const JsonValue& json, const ReadContext& ctx) {
          return target->ReadJson(json, ctx);
        }) {}
  // An optional nested record: "null" makes it absent, anything else is read over it (over a
  // new empty record when it was absent).
  template <JsonReadable R>
  JsonField(std::string_view key, std::optional<R>* target)
      : key_(key), read_([target](const JsonValue& json, const ReadContext& ctx) {
          return ReadOptionalRecord(json, ctx, target);
        }) {}
  // A list of records: an array replaces the list with new elements read from empty records;
  // "null" makes it absent (or empty, for a plain vector).
  template <JsonReadable R>
  JsonField(std::string_view key, std::optional<std::vector<R>>* target)
      : key_(key), read_([target](const JsonValue& json, const ReadContext& ctx) {
          return ReadRecordList(json, ctx, target);
        }) {}
  template <JsonReadable R>
  JsonField(std::string_view key, std::vector<R>* target)
      : key_(key), read_([target](const JsonValue& json, const ReadContext& ctx) {
          std::optional<std::vector<R>> list;
          Result<void> r = ReadRecordList(json, ctx, &list);
          if (r.ok()) *target = list ? std::move(*list) : std::vector<R>{};
          return r;
        }) {}

  std::string_view key() const { return key_; }
  Result<void> Read(const JsonValue& json, const ReadContext& ctx) const {
    return read_(json, ctx);
  }

 private:
  template <class R>
  static Result<void> ReadOptionalRecord(const JsonValue& json, const ReadContext& ctx,
                                         std::optional<R>* target) {
    if (json.is_null()) {
      target->reset();
      return Ok();
    }
    if (!target->has_value()) target->emplace();
    return (*target)->ReadJson(json, ctx);
  }
  template <class R>
  static Result<void> ReadRecordList(const JsonValue& json, const ReadContext& ctx,
                                     std::optional<std::vector<R>>* target);

  std::string_view key_;
  ReadFn read_;
};

// Error unless `json` is an array or null (the shared check of the list readers).
Result<void> CheckArrayOrNull(const JsonValue& json, const ReadContext& ctx);

template <class R>
Result<void> JsonField::ReadRecordList(const JsonValue& json, const ReadContext& ctx,
                                       std::optional<std::vector<R>>* target) {
  if (Result<void> r = CheckArrayOrNull(json, ctx); !r.ok()) return r;
  if (json.is_null()) {
    target->reset();
    return Ok();
  }
  std::vector<R> list(json.items.size());
  for (size_t i = 0; i < json.items.size(); ++i) {
    if (Result<void> r = list[i].ReadJson(json.items[i], ctx.Element(i)); !r.ok()) return r;
  }
  *target = std::move(list);
  return Ok();
}

// Reads a JSON object member by member in document order into the targets of `fields`.
// "null" leaves every target as it was; any other non-object is an error. Unknown keys are
// skipped, repeated keys read again (strict: both are errors,
// `json: unknown field "x" in spec` / `json: duplicate field "x" in IngressRoute`, the top
// value named by its root name).
// On error, members read before it stay filled.
Result<void> ReadFields(const JsonValue& json, const ReadContext& ctx,
                        std::initializer_list<JsonField> fields);

// The type header's members, for a record's field list.
inline JsonField KindField(TypeMeta* type_meta) { return {"kind", &type_meta->kind}; }
inline JsonField ApiVersionField(TypeMeta* type_meta) {
  return {"apiVersion", &type_meta->api_version};
}

// Writes "kind" and "apiVersion", each only when not empty (the start of an object's members).
void WriteTypeMeta(JsonWriter& out, const TypeMeta& type_meta);
// Writes the list as an array of strings, or null when absent.
void WriteStringList(JsonWriter& out, const std::optional<std::vector<std::string>>& list);
void WriteStringList(JsonWriter& out, const std::vector<std::string>& list);
// Writes the map as an object with keys in ascending byte order.
void WriteStringMap(JsonWriter& out, const std::map<std::string, std::string>& map);

// Writes a list of records (each by its WriteJson(JsonWriter&)), or null when absent.
template <class R>
void WriteRecordList(JsonWriter& out, const std::optional<std::vector<R>>& list) {
  if (!list) {
    out.Null();
    return;
  }
  out.BeginArray();
  for (const R& item : *list) item.WriteJson(out);
  out.EndArray();
}
template <class R>
void WriteRecordList(JsonWriter& out, const std::vector<R>& list) {
  out.BeginArray();
  for (const R& item : list) item.WriteJson(out);
  out.EndArray();
}

}  // namespace pr::meta

#endif  // PUBLISH_ROUTE_API_META_JSON_FIELDS_H_
