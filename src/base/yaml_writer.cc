// The YAML writer: block style, plain scalars where they read back unchanged.
#include "base/yaml_writer.h"

#include <cctype>
#include <string>
#include <string_view>

#include "base/strings.h"
#include "base/unicode.h"
#include "base/yaml_scalar.h"

namespace pr {
namespace {

using yaml_internal::PlainKind;
using yaml_internal::ResolvePlain;

// Characters YAML does not allow unescaped, or that its readers treat as line breaks or byte
// order marks.
bool NeedsEscape(char32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
         c == 0xFEFF || c == 0xFFFE || c == 0xFFFF;
}

bool IsYaml11Word(std::string_view s) {
  std::string lower = LowerAscii(s);
  for (std::string_view w : {"y", "yes", "n", "no", "on", "off"}) {
    if (lower == w) return true;
  }
  return false;
}

// Whether `s` may be written without quotes and reads back as the same string, also for
// readers of YAML 1.1. Deliberately narrow: a string must begin with a letter, "/" or "_".
bool CanWritePlain(std::string_view s) {
  if (s.empty() || ResolvePlain(s).kind != PlainKind::kString || IsYaml11Word(s)) return false;
  auto first = static_cast<unsigned char>(s[0]);
  if (!(std::isalpha(first) || first == '/' || first == '_' || first >= 0x80)) return false;
  if (s.back() == ' ' || s.back() == ':') return false;
  for (size_t i = 0; i < s.size();) {
    Utf8Char cp = DecodeUtf8At(s, i);
    if (cp.width == 0 || NeedsEscape(cp.code_point)) return false;
    if (i + 1 < s.size() &&
        ((s[i] == ':' && s[i + 1] == ' ') || (s[i] == ' ' && s[i + 1] == '#'))) {
      return false;
    }
    i += cp.width;
  }
  return true;
}

std::string DoubleQuoted(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    Utf8Char cp = DecodeUtf8At(s, i);
    if (cp.width == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not UTF-8
      ++i;
      continue;
    }
    char32_t c = cp.code_point;
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c <= 0xFF && NeedsEscape(c)) {
      out += "\\x";
      AppendHex(out, c, 2, HexCase::kUpper);
    } else if (NeedsEscape(c)) {
      out += "\\u";
      AppendHex(out, c, 4, HexCase::kUpper);
    } else {
      out.append(s.substr(i, cp.width));
    }
    i += cp.width;
  }
  out += '"';
  return out;
}

std::string ScalarText(std::string_view s) {
  return CanWritePlain(s) ? std::string(s) : DoubleQuoted(s);
}

bool IsBlock(const JsonValue& v) {
  return (v.kind == JsonValue::Kind::kObject && !v.members.empty()) ||
         (v.kind == JsonValue::Kind::kArray && !v.items.empty());
}

// Scalars and empty collections, which fit on the line of their key or dash.
std::string Inline(const JsonValue& v) {
  switch (v.kind) {
    case JsonValue::Kind::kNull:
      return "null";
    case JsonValue::Kind::kBool:
      return v.boolean ? "true" : "false";
    case JsonValue::Kind::kNumber:
      return v.text;
    case JsonValue::Kind::kString:
      return ScalarText(v.text);
    case JsonValue::Kind::kArray:
      return "[]";
    case JsonValue::Kind::kObject:
      return "{}";
  }
  return "null";
}

void WriteArray(const JsonValue& v, int indent, bool first_on_line, std::string& out);

// Writes the members at `indent`; the first one continues the current line when
// `first_on_line` (after "- ").
void WriteObject(const JsonValue& v, int indent, bool first_on_line, std::string& out) {
  bool first = true;
  for (const auto& [key, value] : v.members) {
    if (!(first && first_on_line)) out.append(indent, ' ');
    first = false;
    out += ScalarText(key);
    out += ':';
    if (value.kind == JsonValue::Kind::kObject && IsBlock(value)) {
      out += '\n';
      WriteObject(value, indent + 2, false, out);
    } else if (IsBlock(value)) {
      out += '\n';
      WriteArray(value, indent, false, out);  // a sequence stands at its key's indentation
    } else {
      out += ' ';
      out += Inline(value);
      out += '\n';
    }
  }
}

void WriteArray(const JsonValue& v, int indent, bool first_on_line, std::string& out) {
  bool first = true;
  for (const JsonValue& item : v.items) {
    if (!(first && first_on_line)) out.append(indent, ' ');
    first = false;
    out += "- ";
    if (item.kind == JsonValue::Kind::kObject && IsBlock(item)) {
      WriteObject(item, indent + 2, true, out);
    } else if (IsBlock(item)) {
      WriteArray(item, indent + 2, true, out);
    } else {
      out += Inline(item);
      out += '\n';
    }
  }
}

}  // namespace

std::string WriteYaml(const JsonValue& value) {
  std::string out;
  if (value.kind == JsonValue::Kind::kObject && IsBlock(value)) {
    WriteObject(value, 0, false, out);
  } else if (IsBlock(value)) {
    WriteArray(value, 0, false, out);
  } else {
    out = Inline(value) + "\n";
  }
  return out;
}

}  // namespace pr
