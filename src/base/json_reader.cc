// The JSON reader, an adapter over RapidJSON's SAX reader: the only file that includes
// RapidJSON.
#include "base/json_reader.h"

#include <fmt/format.h>
#include <rapidjson/allocators.h>
#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <string>
#include <utility>

#include "base/out_of_memory.h"

namespace pr {

namespace {

// Builds a JsonValue from RapidJSON's events. Open containers live on an explicit stack, so
// neither building nor the (iterative) reader recurses; the stack is capped at kMaxJsonDepth.
class Builder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
 public:
  bool Null() { return Add(JsonValue::Null()); }
  bool Bool(bool b) { return Add(JsonValue::Bool(b)); }
  bool RawNumber(const char* s, rapidjson::SizeType length, bool /*copy*/) {
    return Add(JsonValue::Number(std::string(s, length)));
  }
  bool String(const char* s, rapidjson::SizeType length, bool /*copy*/) {
    return Add(JsonValue::String(std::string(s, length)));
  }
  bool StartObject() { return Open(JsonValue::Object()); }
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
  struct Frame {
    JsonValue value;
    std::string key;  // objects: the key of the member being read
  };

  bool Open(JsonValue container) {
    if (stack_.size() >= static_cast<size_t>(kMaxJsonDepth)) {
      too_deep_ = true;
      return false;
    }
    stack_.push_back(Frame{std::move(container), {}});
    return true;
  }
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
  void* Malloc(size_t size) { return Checked(CrtAllocator::Malloc(size), size); }
  void* Realloc(void* original, size_t original_size, size_t new_size) {
    return Checked(CrtAllocator::Realloc(original, original_size, new_size), new_size);
  }

 private:
  static void* Checked(void* memory, size_t size) {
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
    if (builder.too_deep()) {
      return Error(fmt::format("invalid JSON at offset {}: nesting deeper than {} levels", offset,
                               kMaxJsonDepth));
    }
    // The reader reports most truncations by the token it missed, and a raw control character
    // in a string as a bad escape; say what really happened.
    std::string_view problem = DescribeParseError(result.Code());
    if (offset >= text.size()) {
      problem = "unexpected end of input";
    } else if (result.Code() == rapidjson::kParseErrorStringEscapeInvalid &&
               static_cast<unsigned char>(text[offset]) < 0x20) {
      problem = "control character in a string";
    }
    return Error(fmt::format("invalid JSON at offset {}: {}", offset, problem));
  }
  if (stream.Tell() != text.size()) {
    return Error(fmt::format("invalid JSON at offset {}: unexpected text after the top-level value",
                             stream.Tell()));
  }
  return builder.TakeRoot();
}

}  // namespace pr
