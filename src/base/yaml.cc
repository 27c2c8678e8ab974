#include "base/yaml.h"

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/quote.h"
#include "base/yaml_scalar.h"

namespace pr {
namespace {

using yaml_internal::PlainKind;
using yaml_internal::ResolvePlain;

// Values that aliases may copy in one document, all aliases together. A few nested aliases can
// otherwise stand for billions of values ("billion laughs").
constexpr size_t kMaxAliasExpansion = 1'000'000;

constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

// A problem found while handling parser events. The event callbacks return nothing, so it is
// thrown and caught again in ParseYaml, before anything outside this file sees it.
struct BuildError {
  int line;  // 1-based; 0 when unknown
  std::string message;
};

std::string LineText(int line, std::string_view message) {
  if (line <= 0) return "yaml: " + std::string(message);
  return "yaml: line " + std::to_string(line) + ": " + std::string(message);
}

int LineOf(const YAML::Mark& mark) { return mark.line >= 0 ? mark.line + 1 : 0; }

// A value together with what the limits need to know about it.
struct Built {
  JsonValue value;
  size_t size = 1;  // values in it, itself included
  int depth = 0;    // collections nested in it, itself included
};

// Builds one JsonValue from the parser's events, keeping an open collection per level.
class Builder : public YAML::EventHandler {
 public:
  std::optional<JsonValue> TakeRoot() { return std::move(root_); }

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    if (AwaitingKey()) {
      SetKey("null", anchor, JsonValue::Null());
      return;
    }
    Add(mark, Built{JsonValue::Null()}, anchor);
  }

  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& text) override {
    if (AwaitingKey()) {
      // Keys stay texts as written; "1.0: x" keeps the key "1.0".
      SetKey(text, anchor, JsonValue::String(text));
      return;
    }
    Add(mark, Built{Resolve(mark, tag, text)}, anchor);
  }

  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    auto it = anchors_.find(anchor);
    if (it == anchors_.end()) {
      // yaml-cpp knows the anchor, so its node is still open: the alias points into itself.
      throw BuildError{LineOf(mark), "alias refers to a node that contains it"};
    }
    expanded_ += it->second.size;
    if (expanded_ > kMaxAliasExpansion) {
      throw BuildError{LineOf(mark), "document contains excessive aliasing"};
    }
    if (AwaitingKey()) {
      const JsonValue& v = it->second.value;
      if (v.kind == JsonValue::Kind::kObject || v.kind == JsonValue::Kind::kArray) {
        throw BuildError{LineOf(mark), "mapping key must be a scalar"};
      }
      SetKey(KeyText(v), 0, v);
      return;
    }
    Add(mark, it->second, 0);
  }

  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    Open(mark, JsonValue::Array(), anchor);
  }
  void OnSequenceEnd() override { Close(); }

  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    Open(mark, JsonValue::Object(), anchor);
  }
  void OnMapEnd() override { Close(); }

 private:
  struct Frame {
    Built built;
    YAML::anchor_t anchor;
    int line;
    std::optional<std::string> key;  // mappings: the key whose value comes next
  };

  static std::string KeyText(const JsonValue& v) {
    switch (v.kind) {
      case JsonValue::Kind::kNull:
        return "null";
      case JsonValue::Kind::kBool:
        return v.boolean ? "true" : "false";
      default:
        return v.text;
    }
  }

  static JsonValue Resolve(const YAML::Mark& mark, const std::string& tag,
                           const std::string& text) {
    if (tag == "?") {
      auto plain = ResolvePlain(text);
      switch (plain.kind) {
        case PlainKind::kNull:
          return JsonValue::Null();
        case PlainKind::kBool:
          return JsonValue::Bool(plain.boolean);
        case PlainKind::kNumber:
          return JsonValue::Number(std::move(plain.number));
        case PlainKind::kNonFinite:
          throw BuildError{LineOf(mark), Quote(text) + " has no JSON form"};
        case PlainKind::kString:
          return JsonValue::String(text);
      }
    }
    if (!tag.starts_with(kCoreTagPrefix)) return JsonValue::String(text);  // "!" and own tags
    std::string_view name = std::string_view(tag).substr(kCoreTagPrefix.size());
    if (name == "str") return JsonValue::String(text);
    auto plain = ResolvePlain(text);
    bool fits = (name == "null" && plain.kind == PlainKind::kNull) ||
                (name == "bool" && plain.kind == PlainKind::kBool) ||
                (name == "float" && plain.kind == PlainKind::kNumber) ||
                (name == "int" && plain.kind == PlainKind::kNumber &&
                 plain.number.find_first_of(".eE") == std::string::npos);
    if (name != "null" && name != "bool" && name != "int" && name != "float") {
      return JsonValue::String(text);  // !!binary, !!timestamp, ...: their text
    }
    if (!fits) {
      throw BuildError{LineOf(mark), "cannot decode " + Quote(text) + " as !!" + std::string(name)};
    }
    if (plain.kind == PlainKind::kNull) return JsonValue::Null();
    if (plain.kind == PlainKind::kBool) return JsonValue::Bool(plain.boolean);
    return JsonValue::Number(std::move(plain.number));
  }

  bool AwaitingKey() const {
    return !stack_.empty() && stack_.back().built.value.kind == JsonValue::Kind::kObject &&
           !stack_.back().key;
  }

  void SetKey(std::string key, YAML::anchor_t anchor, JsonValue value) {
    stack_.back().key = std::move(key);
    if (anchor != 0) anchors_[anchor] = Built{std::move(value)};
  }

  void Open(const YAML::Mark& mark, JsonValue value, YAML::anchor_t anchor) {
    if (AwaitingKey()) throw BuildError{LineOf(mark), "mapping key must be a scalar"};
    stack_.push_back(Frame{Built{std::move(value), 1, 1}, anchor, LineOf(mark), std::nullopt});
  }

  void Close() {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    YAML::Mark mark;
    mark.line = frame.line - 1;
    Add(mark, std::move(frame.built), frame.anchor);
  }

  // Places a finished value into the open collection (or makes it the document).
  void Add(const YAML::Mark& mark, Built built, YAML::anchor_t anchor) {
    if (static_cast<int>(stack_.size()) + built.depth > kMaxYamlDepth) {
      throw BuildError{LineOf(mark), "document nests collections deeper than " +
                                         std::to_string(kMaxYamlDepth) + " levels"};
    }
    if (anchor != 0) anchors_[anchor] = built;
    if (stack_.empty()) {
      root_ = std::move(built.value);
      return;
    }
    Frame& top = stack_.back();
    top.built.size += built.size;
    top.built.depth = std::max(top.built.depth, built.depth + 1);
    if (top.built.value.kind == JsonValue::Kind::kArray) {
      top.built.value.items.push_back(std::move(built.value));
    } else {
      top.built.value.members.emplace_back(std::move(*top.key), std::move(built.value));
      top.key.reset();
    }
  }

  std::vector<Frame> stack_;
  std::map<YAML::anchor_t, Built> anchors_;
  size_t expanded_ = 0;
  std::optional<JsonValue> root_;
};

}  // namespace

namespace {

// Reads at most `max_documents` documents of `text`, each through a Builder of its own, so
// anchors and the alias limit never reach from one document into the next. Every exception of
// yaml-cpp and of the Builder ends here.
Result<std::vector<JsonValue>> ParseDocuments(std::string_view text, size_t max_documents) {
  std::istringstream in{std::string(text)};
  std::vector<JsonValue> documents;
  try {
    YAML::Parser parser(in);
    while (documents.size() < max_documents) {
      Builder builder;
      if (!parser.HandleNextDocument(builder)) break;
      std::optional<JsonValue> root = builder.TakeRoot();
      documents.push_back(root ? std::move(*root) : JsonValue::Null());
    }
  } catch (const BuildError& e) {
    return Error(LineText(e.line, e.message));
  } catch (const YAML::DeepRecursion& e) {
    return Error(LineText(LineOf(e.mark), "document nests collections deeper than " +
                                              std::to_string(kMaxYamlDepth) + " levels"));
  } catch (const YAML::ParserException& e) {
    return Error(LineText(LineOf(e.mark), e.msg));
  } catch (const YAML::Exception& e) {
    return Error(LineText(LineOf(e.mark), e.msg));
  } catch (const std::exception& e) {
    return Error(LineText(0, e.what()));
  }
  return documents;
}

}  // namespace

Result<JsonValue> ParseYaml(std::string_view text) {
  // Only the first document counts; the rest of the stream is not even parsed.
  Result<std::vector<JsonValue>> documents = ParseDocuments(text, 1);
  if (!documents.ok()) return documents.error();
  if (documents->empty()) return JsonValue::Null();
  return std::move(documents->front());
}

Result<std::vector<JsonValue>> ParseYamlStream(std::string_view text) {
  return ParseDocuments(text, std::numeric_limits<size_t>::max());
}

}  // namespace pr
