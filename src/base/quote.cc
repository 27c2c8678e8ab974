/*
 * Builds text for messages. Quote decodes its input one character at a time and writes each as
 * itself or as an escape; the list and code point forms escape nothing.
 */
#include "base/quote.h"

#include <cstdint>

#include "base/strings.h"
#include "base/unicode.h"

namespace pr {

std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (size_t pos = 0; pos < text.size();) {
    const Utf8Char d = DecodeUtf8At(text, pos);
    if (d.width == 0) {
      out += "\\x";
      // Only this byte is escaped, and decoding resumes at the next one. Without the cast a byte
      // from 0x80 up could turn negative where char is signed.
      AppendHex(out, static_cast<unsigned char>(text[pos]), 2, HexCase::kLower);
      ++pos;
      continue;
    }
    const char32_t cp = d.code_point;
    if (cp == U'"' || cp == U'\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(cp));
    } else if (IsPrintable(cp)) {
      out.append(text.substr(pos, d.width));
    } else {
      switch (cp) {
        case U'\a':
          out += "\\a";
          break;
        case U'\b':
          out += "\\b";
          break;
        case U'\f':
          out += "\\f";
          break;
        case U'\n':
          out += "\\n";
          break;
        case U'\r':
          out += "\\r";
          break;
        case U'\t':
          out += "\\t";
          break;
        case U'\v':
          out += "\\v";
          break;
        default:
          if (cp < U' ' || cp == 0x7F) {
            out += "\\x";
            AppendHex(out, cp, 2, HexCase::kLower);
          } else if (cp < 0x10000) {
            out += "\\u";
            AppendHex(out, cp, 4, HexCase::kLower);
          } else {
            out += "\\U";
            AppendHex(out, cp, 8, HexCase::kLower);
          }
      }
    }
    pos += d.width;
  }
  out.push_back('"');
  return out;
}

std::string FormatList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out += items[i];
  }
  out.push_back(']');
  return out;
}

std::string FormatCodePoint(char32_t code_point) {
  std::string out = "U+";
  // Adds a digit while anything is left above those counted: 0x1F600 >> 16 is 1, so 5 digits. The
  // stop at 8 keeps the shift below 32 bits.
  int digits = 4;
  while (digits < 8 && (static_cast<uint32_t>(code_point) >> (digits * 4)) != 0) ++digits;
  AppendHex(out, static_cast<uint32_t>(code_point), digits, HexCase::kUpper);
  return out;
}

}  // namespace pr
