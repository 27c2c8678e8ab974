/*
 * Decodes a single encoded-word of the form "=?charset?encoding?text?=" to UTF-8.
 * DecodeEncodedWord checks the frame and splits it, has DecodeBase64 or DecodeQ turn the text into
 * raw bytes, and then converts those bytes by charset. As the charset is looked at last, broken
 * text is reported before an unhandled charset.
 */
#include "cluster/rfc2047.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "base/quote.h"
#include "cluster/unicode_text.h"

namespace pr::cluster {
namespace {

const char kInvalidWord[] = "mime: invalid RFC 2047 encoded-word";

// Gives -1 for anything outside the alphabet, including "=", which is how misplaced padding is
// caught.
int Base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard Base64 with "=" padding to a multiple of four characters. Line breaks are skipped,
// as MIME allows them anywhere in encoded text.
Result<std::string> DecodeBase64(std::string_view text) {
  std::string clean;
  for (char c : text) {
    if (c != '\r' && c != '\n') clean.push_back(c);
  }
  if (clean.size() % 4 != 0) return Error("illegal base64 data: length is not a multiple of 4");
  std::string out;
  for (size_t i = 0; i < clean.size(); i += 4) {
    std::string_view quad(clean.data() + i, 4);
    size_t padding = 0;
    // Padding is recognised only at the end of the last group. "TQ==" has padding 2: digits 19 and
    // 16 give the group 0x4D0000, and only its top byte, "M", is written.
    if (i + 4 == clean.size() && quad[3] == '=') padding = quad[2] == '=' ? 2 : 1;
    uint32_t group = 0;
    for (size_t j = 0; j < 4; ++j) {
      int digit = j < 4 - padding ? Base64Digit(quad[j]) : 0;
      // The reported position counts characters after line breaks were dropped.
      if (digit < 0) return Error(fmt::format("illegal base64 data at input byte {}", i + j));
      group = group << 6 | static_cast<uint32_t>(digit);
    }
    out.push_back(static_cast<char>(group >> 16));
    if (padding < 2) out.push_back(static_cast<char>(group >> 8 & 0xff));
    if (padding < 1) out.push_back(static_cast<char>(group & 0xff));
  }
  return out;
}

std::optional<int> HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;  // lower case is wrong but seen in the wild
  return std::nullopt;
}

// An underscore stands for a space and "=41" for the byte 0x41. Other characters must be printable
// ASCII, tab or a line break.
Result<std::string> DecodeQ(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '_') {
      out.push_back(' ');
    } else if (c == '=') {
      // Both hex digits must lie inside the text, so a trailing "=" or "=4" is refused before it
      // is read past the end.
      if (i + 2 >= text.size()) return Error(kInvalidWord);
      std::optional<int> high = HexDigit(text[i + 1]);
      std::optional<int> low = HexDigit(text[i + 2]);
      if (!high || !low) {
        // Names the first of the two digits that is wrong.
        char bad = high ? text[i + 2] : text[i + 1];
        return Error(
            fmt::format("mime: invalid hex byte {:#04x}", static_cast<unsigned char>(bad)));
      }
      out.push_back(static_cast<char>(*high << 4 | *low));
      i += 2;
    } else if ((c >= ' ' && c <= '~') || c == '\n' || c == '\r' || c == '\t') {
      out.push_back(c);
    } else {
      return Error(kInvalidWord);
    }
  }
  return out;
}

// Writes at most three bytes, which is enough for its callers: they pass byte values or U+FFFD.
// For example, 0xE9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xc0 | cp >> 6));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xe0 | cp >> 12));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  }
}

}  // namespace

Result<std::string> DecodeEncodedWord(std::string_view word) {
  if (word.size() < 8 || !word.starts_with("=?") || !word.ends_with("?=") ||
      std::count(word.begin(), word.end(), '?') != 4) {
    return Error(kInvalidWord);
  }
  std::string_view inner = word.substr(2, word.size() - 4);
  size_t q1 = inner.find('?');
  size_t q2 = inner.find('?', q1 + 1);
  std::string_view charset = inner.substr(0, q1);
  std::string_view encoding = inner.substr(q1 + 1, q2 - q1 - 1);
  std::string_view text = inner.substr(q2 + 1);
  if (charset.empty() || encoding.size() != 1) return Error(kInvalidWord);

  // Starts as an error, so an encoding other than B or Q falls through to the return below.
  Result<std::string> bytes = Error(kInvalidWord);
  if (encoding == "B" || encoding == "b") {
    bytes = DecodeBase64(text);
  } else if (encoding == "Q" || encoding == "q") {
    bytes = DecodeQ(text);
  }
  if (!bytes.ok()) return bytes.error();

  const std::string name = LowerAscii(charset);
  if (name == "utf-8") return std::move(bytes).value();
  std::string out;
  if (name == "iso-8859-1") {
    // ISO-8859-1 byte values equal their Unicode code points, so no table is needed.
    for (unsigned char b : *bytes) AppendUtf8(out, b);
  } else if (name == "us-ascii") {
    // Bytes from 0x80 up are not ASCII; each becomes U+FFFD and decoding goes on.
    for (unsigned char b : *bytes) AppendUtf8(out, b < 0x80 ? char32_t{b} : char32_t{0xfffd});
  } else {
    return Error(fmt::format("mime: unhandled charset {}", Quote(charset)));
  }
  return out;
}

}  // namespace pr::cluster
