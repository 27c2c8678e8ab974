// The JSON reader is an adapter over RapidJSON's SAX reader; this is the only file that
// includes RapidJSON. The writer is hand-written because its escaping rules (HTML characters,
// U+2028/U+2029, \ufffd per invalid byte) are part of the wire form and no library matches
// them exactly.
#include "base/json.h"

#include <fmt/format.h>
#include <rapidjson/allocators.h>
#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <string>
#include <utility>

#include "base/out_of_memory.h"
#include "base/strings.h"
#include "base/unicode.h"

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

namespace {

// Builds a JsonValue from RapidJSON's events. Open containers live on an explicit stack, so
// neither building nor the (iterative) reader recurses; the stack is capped at kMaxJsonDepth.
class Builder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
 public:
  bool Null() { return Add(JsonValue::Null()); }
  bool Bool(bool b) { return Add(JsonValue::Bool(b)); }
  // Called in place of the typed number events because ParseJson asks for numbers as strings;
  // keeping the literal preserves digits that a double would lose.
  bool RawNumber(const char* s, rapidjson::SizeType length, bool /*copy*/) {
    return Add(JsonValue::Number(std::string(s, length)));
  }
  bool String(const char* s, rapidjson::SizeType length, bool /*copy*/) {
    return Add(JsonValue::String(std::string(s, length)));
  }
  bool StartObject() { return Open(JsonValue::Object()); }
  // A key arrives only inside an open object, so back() is that object's frame. The key waits
  // there until Add receives the finished value.
  bool Key(const char* s, rapidjson::SizeType length, bool /*copy*/) {
    stack_.back().key.assign(s, length);
    return true;
  }
  bool EndObject(rapidjson::SizeType /*count*/) { return Close(); }
  bool StartArray() { return Open(JsonValue::Array()); }
  bool EndArray(rapidjson::SizeType /*count*/) { return Close(); }

  bool too_deep() const { return too_deep_; }
  JsonValue TakeRoot() { return std::move(root_); }

 private:
  // One open container. The key sits in the frame so that the keys of a nested object cannot
  // overwrite it.
  struct Frame {
    JsonValue value;
    std::string key;  // objects: the key of the member being read
  };

  // Checks before pushing, so kMaxJsonDepth containers may be open at once and the next one is
  // refused. Returning false stops the reader, and the flag tells ParseJson why.
  bool Open(JsonValue container) {
    if (stack_.size() >= static_cast<size_t>(kMaxJsonDepth)) {
      too_deep_ = true;
      return false;
    }
    stack_.push_back(Frame{std::move(container), {}});
    return true;
  }
  // Pops first, so that Add puts the finished container into its parent. For {"a":[1]} the end of
  // the array adds [1] to the object under "a"; the end of the object then finds the stack empty
  // and sets the root.
  bool Close() {
    JsonValue done = std::move(stack_.back().value);
    stack_.pop_back();
    return Add(std::move(done));
  }
  bool Add(JsonValue value) {
    if (stack_.empty()) {
      root_ = std::move(value);
    } else if (Frame& top = stack_.back(); top.value.kind == JsonValue::Kind::kObject) {
      top.value.members.emplace_back(std::move(top.key), std::move(value));
      top.key.clear();
    } else {
      top.value.items.push_back(std::move(value));
    }
    return true;
  }

  std::vector<Frame> stack_;
  JsonValue root_;
  bool too_deep_ = false;
};

std::string_view DescribeParseError(rapidjson::ParseErrorCode code) {
  switch (code) {
    case rapidjson::kParseErrorDocumentEmpty:
      return "unexpected end of input";
    case rapidjson::kParseErrorDocumentRootNotSingular:
      return "unexpected text after the top-level value";
    case rapidjson::kParseErrorValueInvalid:
      return "invalid value";
    case rapidjson::kParseErrorObjectMissName:
      return "expected a string key";
    case rapidjson::kParseErrorObjectMissColon:
      return "expected ':' after an object key";
    case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket:
      return "expected ',' or '}' after an object member";
    case rapidjson::kParseErrorArrayMissCommaOrSquareBracket:
      return "expected ',' or ']' after an array element";
    case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex:
      return "invalid \\u escape in a string";
    case rapidjson::kParseErrorStringUnicodeSurrogateInvalid:
      return "invalid surrogate in a \\u escape";
    case rapidjson::kParseErrorStringEscapeInvalid:
      return "invalid escape in a string";
    case rapidjson::kParseErrorStringMissQuotationMark:
      return "unterminated string";
    case rapidjson::kParseErrorStringInvalidEncoding:
      return "invalid UTF-8 in a string";
    case rapidjson::kParseErrorNumberTooBig:
      return "number too large";
    case rapidjson::kParseErrorNumberMissFraction:
      return "expected a digit after the decimal point";
    case rapidjson::kParseErrorNumberMissExponent:
      return "expected a digit in the exponent";
    default:
      return "syntax error";
  }
}

// The reader's stack, on the C allocator. The reader goes on with whatever the allocator gives,
// so a failed allocation ends the process here, as a failed `new` does.
class ReaderStackAllocator : public rapidjson::CrtAllocator {
 public:
  // These hide CrtAllocator's functions and do not override them; they take effect because the
  // reader gets this class as a template argument.
  void* Malloc(size_t size) { return Checked(CrtAllocator::Malloc(size), size); }
  void* Realloc(void* original, size_t original_size, size_t new_size) {
    return Checked(CrtAllocator::Realloc(original, original_size, new_size), new_size);
  }

 private:
  static void* Checked(void* memory, size_t size) {
    // CrtAllocator answers a size of zero with null, which is not a failure.
    if (memory == nullptr && size != 0) AbortOutOfMemory();
    return memory;
  }
};

}  // namespace

Result<JsonValue> ParseJson(std::string_view text) {
  // MemoryStream reports '\0' at the end, so the reader needs no terminated copy; a NUL byte
  // inside the text looks like the end to it and is caught by the position check below.
  rapidjson::MemoryStream stream(text.data(), text.size());
  rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, ReaderStackAllocator> reader;
  Builder builder;
  constexpr unsigned kFlags =
      rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
  rapidjson::ParseResult result = reader.Parse<kFlags>(stream, builder);
  if (result.IsError()) {
    size_t offset = result.Offset();
    // Must come before the code is described: a stop by the builder arrives as a termination code,
    // which DescribeParseError would call a plain "syntax error".
    if (builder.too_deep()) {
      return Error(fmt::format("invalid JSON at offset {}: nesting deeper than {} levels", offset,
                               kMaxJsonDepth));
    }
    // The reader reports most truncations by the token it missed, and a raw control character
    // in a string as a bad escape; say what really happened.
    std::string_view problem = DescribeParseError(result.Code());
    // For "[1" the reader misses ',' or ']' at offset 2, which is the size of the text, so the
    // truncation is named instead.
    if (offset >= text.size()) {
      problem = "unexpected end of input";
    } else if (result.Code() == rapidjson::kParseErrorStringEscapeInvalid &&
               static_cast<unsigned char>(text[offset]) < 0x20) {
      problem = "control character in a string";
    }
    return Error(fmt::format("invalid JSON at offset {}: {}", offset, problem));
  }
  // For the three bytes 1, NUL, x the reader succeeds at position 1, which differs from the size
  // 3.
  if (stream.Tell() != text.size()) {
    return Error(fmt::format("invalid JSON at offset {}: unexpected text after the top-level value",
                             stream.Tell()));
  }
  return builder.TakeRoot();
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

std::string WriteJsonCompact(const JsonValue& value) {
  JsonWriter writer;
  writer.Value(value);
  return writer.Take();
}

// Appends to out without clearing it. Bytes from 0x80 up are decoded as UTF-8 because a sequence
// must be judged as a whole; ASCII goes through the switch one byte at a time.
void AppendJsonString(std::string& out, std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  size_t i = 0;
  while (i < value.size()) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    if (c >= 0x80) {
      const Utf8Char decoded = DecodeUtf8At(value, i);
      const char32_t cp = decoded.code_point;
      const size_t length = decoded.width;
      // Width 0 marks a byte that starts no valid sequence. Only that byte is skipped, so the two
      // bytes FF FE give two replacement escapes.
      if (length == 0) {
        out += "\\ufffd";
        ++i;
      } else if (cp == 0x2028 || cp == 0x2029) {
        // Valid JSON but line terminators in JavaScript; escaped so the text embeds safely.
        out += cp == 0x2028 ? "\\u2028" : "\\u2029";
        i += length;
      } else {
        out.append(value.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '<':
      case '>':
      case '&':
        // Escaped so the text can never close or open markup when embedded in HTML.
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out.push_back('"');
}

// Writes the comma between items. first_ holds one flag per open container, true until its first
// item. In {"a":1,"b":2} Key("a") finds true and writes none, the 1 follows a key and writes none,
// and Key("b") finds false and writes the comma. With no container open nothing is written.
void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_.push_back(',');
    first_.back() = false;
  }
}

void JsonWriter::BeginObject() {
  BeforeValue();
  out_.push_back('{');
  first_.push_back(true);
}

// Needs a matching BeginObject before it, as pop_back on an empty vector is undefined. BeginObject
// has already cleared the parent's flag, so a later sibling gets its comma.
void JsonWriter::EndObject() {
  out_.push_back('}');
  first_.pop_back();
}

void JsonWriter::BeginArray() {
  BeforeValue();
  out_.push_back('[');
  first_.push_back(true);
}

void JsonWriter::EndArray() {
  out_.push_back(']');
  first_.pop_back();
}

// The comma belongs before the key, so BeforeValue runs here, and after_key_ makes the value's own
// call skip it.
void JsonWriter::Key(std::string_view key) {
  BeforeValue();
  AppendJsonString(out_, key);
  out_.push_back(':');
  after_key_ = true;
}

void JsonWriter::String(std::string_view value) {
  BeforeValue();
  AppendJsonString(out_, value);
}

void JsonWriter::Int(int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
}

// The text goes out unchecked and unescaped, so it must be one complete JSON value.
void JsonWriter::Raw(std::string_view json) {
  BeforeValue();
  out_.append(json);
}

// Recurses once per nesting level; trees from ParseJson are bounded by kMaxJsonDepth.
void JsonWriter::Value(const JsonValue& value) {
  switch (value.kind) {
    case JsonValue::Kind::kNull:
      Null();
      break;
    case JsonValue::Kind::kBool:
      Bool(value.boolean);
      break;
    case JsonValue::Kind::kNumber:
      // The stored literal is copied, so 1.50 stays 1.50.
      Raw(value.text);
      break;
    case JsonValue::Kind::kString:
      String(value.text);
      break;
    case JsonValue::Kind::kArray:
      BeginArray();
      for (const JsonValue& item : value.items) Value(item);
      EndArray();
      break;
    case JsonValue::Kind::kObject:
      BeginObject();
      // Members go out in stored order with duplicates kept, although Find sees only the last.
      for (const auto& [key, member] : value.members) {
        Key(key);
        Value(member);
      }
      EndObject();
      break;
  }
}

}  // namespace pr
