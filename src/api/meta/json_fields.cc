#include "api/meta/json_fields.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>
#include <set>
#include <string>
#include <utility>

#include "base/quote.h"

namespace pr::meta {

// Only the address of the options is kept, and Member and Element copy it, so the options must
// outlive this context and those derived from it.
ReadContext::ReadContext(const ReadOptions& options, std::string root_name)
    : options_(&options), root_name_(std::move(root_name)) {}

// Works on a copy, so one context can serve all members of an object. From an empty path,
// Member("spec"), Member("routes") and Element(0) give "spec.routes[0]"; the first key gets no
// leading dot.
ReadContext ReadContext::Member(std::string_view key) const {
  ReadContext child = *this;
  if (!child.path_.empty()) child.path_.push_back('.');
  child.path_.append(key);
  return child;
}

ReadContext ReadContext::Element(size_t index) const {
  ReadContext child = *this;
  child.path_ += fmt::format("[{}]", index);
  return child;
}

// The root name stands in only while the path is empty; it is never a prefix of a longer path.
std::string ReadContext::Where() const { return path_.empty() ? root_name_ : path_; }

namespace {

// A short form of the offending value for messages: enough to recognise it, never a whole
// document.
std::string Describe(const JsonValue& value) {
  constexpr size_t kMaxShown = 40;
  switch (value.kind) {
    case JsonValue::Kind::kNull:
      return "null";
    case JsonValue::Kind::kBool:
      return value.boolean ? "true" : "false";
    case JsonValue::Kind::kNumber:
      return value.text.size() <= kMaxShown ? value.text : value.text.substr(0, kMaxShown) + "...";
    case JsonValue::Kind::kString: {
      if (value.text.size() <= kMaxShown) return Quote(value.text);
      // The text is cut before it is quoted, so the cut cannot split an escape sequence. The dots
      // then go in front of the closing quote mark.
      std::string out = Quote(std::string_view(value.text).substr(0, kMaxShown));
      out.insert(out.size() - 1, "...");
      return out;
    }
    case JsonValue::Kind::kArray:
      return "an array";
    case JsonValue::Kind::kObject:
      return "an object";
  }
  return "a value";
}

// Reads an integer of type T; JSON numbers only, in integer form, within T's range.
template <class T>
Result<void> ReadInteger(const JsonValue& json, const ReadContext& ctx, T* out,
                         std::string_view range_problem) {
  // Null leaves *out as it was, so a default set by the caller survives.
  if (json.is_null()) return Ok();
  if (json.kind != JsonValue::Kind::kNumber) return ctx.CannotRead(json, "expected an integer");
  std::optional<int64_t> value = JsonNumberAsInt64(json);
  // No value can mean a fraction or a number too large, so the text decides: 9223372036854775808
  // has no ".", "e" or "E" and is a range problem, while 1.5 is not an integer.
  if (!value) {
    // Integer form that does not fit is reported as a range problem, the rest as not integers.
    bool integer_form = json.text.find_first_of(".eE") == std::string::npos;
    return ctx.CannotRead(json, integer_form ? range_problem : "expected an integer");
  }
  // The comparison is made before the cast narrows the value: 2147483648 is refused for int32_t
  // rather than wrapped. For int64_t this check cannot fail.
  if (*value < std::numeric_limits<T>::min() || *value > std::numeric_limits<T>::max()) {
    return ctx.CannotRead(json, range_problem);
  }
  *out = static_cast<T>(*value);
  return Ok();
}

}  // namespace

Error ReadContext::CannotRead(const JsonValue& value, std::string_view problem) const {
  return Error(fmt::format("json: cannot read {} into {}: {}", Describe(value), Where(), problem));
}

Result<void> ReadString(const JsonValue& json, const ReadContext& ctx, std::string* out) {
  if (json.is_null()) return Ok();
  if (json.kind != JsonValue::Kind::kString) return ctx.CannotRead(json, "expected a string");
  *out = json.text;
  return Ok();
}

Result<void> ReadInt64(const JsonValue& json, const ReadContext& ctx, int64_t* out) {
  return ReadInteger(json, ctx, out, "integer out of the 64-bit range");
}

Result<void> ReadInt32(const JsonValue& json, const ReadContext& ctx, int32_t* out) {
  return ReadInteger(json, ctx, out, "integer out of the 32-bit range");
}

Result<void> ReadBool(const JsonValue& json, const ReadContext& ctx, bool* out) {
  if (json.is_null()) return Ok();
  if (json.kind != JsonValue::Kind::kBool) return ctx.CannotRead(json, "expected true or false");
  *out = json.boolean;
  return Ok();
}

Result<void> ReadOptionalInt64(const JsonValue& json, const ReadContext& ctx,
                               std::optional<int64_t>* out) {
  // Null empties the optional, unlike the plain readers, which ignore it. A key that is absent
  // never gets here and leaves the target alone.
  if (json.is_null()) {
    out->reset();
    return Ok();
  }
  // Reading into a local keeps *out unchanged when the value is refused.
  int64_t value = 0;
  if (Result<void> r = ReadInt64(json, ctx, &value); !r.ok()) return r;
  *out = value;
  return Ok();
}

Result<void> ReadOptionalBool(const JsonValue& json, const ReadContext& ctx,
                              std::optional<bool>* out) {
  if (json.is_null()) {
    out->reset();
    return Ok();
  }
  bool value = false;
  if (Result<void> r = ReadBool(json, ctx, &value); !r.ok()) return r;
  *out = value;
  return Ok();
}

// Members are added to what the map already holds, replacing equal keys; only null clears it.
Result<void> ReadStringMap(const JsonValue& json, const ReadContext& ctx,
                           std::map<std::string, std::string>* out) {
  if (json.is_null()) {
    out->clear();
    return Ok();
  }
  if (json.kind != JsonValue::Kind::kObject) return ctx.CannotRead(json, "expected an object");
  std::set<std::string_view> seen;
  for (const auto& [key, value] : json.members) {
    // Keys are recorded only in strict mode. Otherwise a repeated key passes and its last value
    // wins.
    if (ctx.options().strict && !seen.insert(key).second) {
      return Error(fmt::format("json: duplicate field {} in {}", Quote(key), ctx.Where()));
    }
    // A null member leaves this text empty, so the key is kept with an empty string.
    std::string text;
    if (Result<void> r = ReadString(value, ctx.Member(key), &text); !r.ok()) return r;
    (*out)[key] = std::move(text);
  }
  return Ok();
}

Result<void> CheckArrayOrNull(const JsonValue& json, const ReadContext& ctx) {
  if (json.is_null() || json.kind == JsonValue::Kind::kArray) return Ok();
  return ctx.CannotRead(json, "expected an array");
}

// Null and [] stay apart here: null gives no list, [] an empty one. A null element becomes an
// empty string, and *out changes only once every element has been read.
Result<void> ReadStringList(const JsonValue& json, const ReadContext& ctx,
                            std::optional<std::vector<std::string>>* out) {
  if (Result<void> r = CheckArrayOrNull(json, ctx); !r.ok()) return r;
  if (json.is_null()) {
    out->reset();
    return Ok();
  }
  std::vector<std::string> list(json.items.size());
  for (size_t i = 0; i < json.items.size(); ++i) {
    if (Result<void> r = ReadString(json.items[i], ctx.Element(i), &list[i]); !r.ok()) return r;
  }
  *out = std::move(list);
  return Ok();
}

// This form has no way to show a missing list, so null and [] both end as an empty vector.
Result<void> ReadStringList(const JsonValue& json, const ReadContext& ctx,
                            std::vector<std::string>* out) {
  std::optional<std::vector<std::string>> list;
  if (Result<void> r = ReadStringList(json, ctx, &list); !r.ok()) return r;
  *out = list ? std::move(*list) : std::vector<std::string>{};
  return Ok();
}

// The target's type picks the constructor and with it the reader. The constructor only stores the
// pointer; nothing is written until Read runs, so the target must still exist then.
JsonField::JsonField(std::string_view key, std::string* target)
    : key_(key), read_([target](const JsonValue& json, const ReadContext& ctx) {
        return ReadString(json, ctx, target);
      }) {}

JsonField::JsonField(std::string_view key, int64_t* target)
    : key_(key), read_([target](const JsonValue& json, const ReadContext& ctx) {
        return ReadInt64(json, ctx, target);
      }) {}

JsonField::JsonField(std::string_view key, int32_t* target)
    : key_(key), read_([target](const JsonValue& json, const ReadContext& ctx) {
        return ReadInt32(json, ctx, target);
      }) {}

JsonField::JsonField(std::string_view key, bool* target)
    : key_(key), read_([target](const JsonValue& json, const ReadContext& ctx) {
        return ReadBool(json, ctx, target);
      }) {}

JsonField::JsonField(std::string_view key, std::optional<int64_t>* target)
    : key_(key), read_([target](const JsonValue& json, const ReadContext& ctx) {
        return ReadOptionalInt64(json, ctx, target);
      }) {}

JsonField::JsonField(std::string_view key, std::optional<bool>* target)
    : key_(key), read_([target](const JsonValue& json, const ReadContext& ctx) {
        return ReadOptionalBool(json, ctx, target);
      }) {}

JsonField::JsonField(std::string_view key, std::map<std::string, std::string>* target)
    : key_(key), read_([target](const JsonValue& json, const ReadContext& ctx) {
        return ReadStringMap(json, ctx, target);
      }) {}

JsonField::JsonField(std::string_view key, std::optional<std::vector<std::string>>* target)
    : key_(key), read_([target](const JsonValue& json, const ReadContext& ctx) {
        return ReadStringList(json, ctx, target);
      }) {}

JsonField::JsonField(std::string_view key, std::vector<std::string>* target)
    : key_(key), read_([target](const JsonValue& json, const ReadContext& ctx) {
        return ReadStringList(json, ctx, target);
      }) {}

// Null counts as an object without members and changes no target. Fields whose keys do not appear
// keep their values, so no field is required here.
Result<void> ReadFields(const JsonValue& json, const ReadContext& ctx,
                        std::initializer_list<JsonField> fields) {
  if (json.is_null()) return Ok();
  if (json.kind != JsonValue::Kind::kObject) return ctx.CannotRead(json, "expected an object");
  const bool strict = ctx.options().strict;
  std::set<std::string_view> seen;
  for (const auto& [key, value] : json.members) {
    if (strict && !seen.insert(key).second) {
      return Error(fmt::format("json: duplicate field {} in {}", Quote(key), ctx.Where()));
    }
    const JsonField* field = nullptr;
    for (const JsonField& f : fields) {
      // Keys must match exactly, including case.
      if (f.key() == key) {
        field = &f;
        break;
      }
    }
    if (field == nullptr) {
      if (strict) {
        return Error(fmt::format("json: unknown field {} in {}", Quote(key), ctx.Where()));
      }
      continue;  // lenient: an unknown key is skipped with its value
    }
    // In lenient mode a repeated key is read into the same target again: 1 and then null leaves 1
    // in a plain integer but empties an optional one.
    if (Result<void> r = field->Read(value, ctx.Member(key)); !r.ok()) return r;
  }
  return Ok();
}

// Writes members only, so the caller must have an object open. Empty texts are left out together
// with their keys.
void WriteTypeMeta(JsonWriter& out, const TypeMeta& type_meta) {
  if (!type_meta.kind.empty()) {
    out.Key("kind");
    out.String(type_meta.kind);
  }
  if (!type_meta.api_version.empty()) {
    out.Key("apiVersion");
    out.String(type_meta.api_version);
  }
}

// A missing list is written as null and an empty one as [], the same distinction the optional form
// of ReadStringList makes.
void WriteStringList(JsonWriter& out, const std::optional<std::vector<std::string>>& list) {
  if (!list) {
    out.Null();
    return;
  }
  WriteStringList(out, *list);
}

void WriteStringList(JsonWriter& out, const std::vector<std::string>& list) {
  out.BeginArray();
  for (const std::string& item : list) out.String(item);
  out.EndArray();
}

// An empty map still gives an object, so a caller who wants the field omitted must check before
// writing its key.
void WriteStringMap(JsonWriter& out, const std::map<std::string, std::string>& map) {
  // std::map orders std::string keys by byte value (char_traits compares as unsigned char).
  out.BeginObject();
  for (const auto& [key, value] : map) {
    out.Key(key);
    out.String(value);
  }
  out.EndObject();
}

}  // namespace pr::meta
