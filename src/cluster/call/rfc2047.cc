/*
 * Decodes one encoded word into UTF-8 in two stages: the transfer encoding is undone first, giving
 * raw bytes, and the charset then decides how those bytes become text. DecodeEncodedWord checks
 * the frame and splits it, hands the text to DecodeB or DecodeQ, and uses AppendUtf8 for the
 * charsets that need converting. The first failure ends the work and is returned as the error.
 */
#include "cluster/call/rfc2047.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/base64.h"
#include "base/quote.h"
#include "base/strings.h"

namespace pr::cluster {
namespace {

const char kInvalidWord[] = "mime: invalid RFC 2047 encoded-word";

// MIME allows line breaks anywhere in encoded text; the offsets in errors count without them.
Result<std::string> DecodeB(std::string_view text) {
  std::string clean;
  for (char c : text) {
    if (c != '\r' && c != '\n') clean.push_back(c);
  }
  // Counted after the line breaks are dropped, so "w6kK\r\nYQ==" has 8 characters and passes.
  if (clean.size() % 4 != 0) return Error("illegal base64 data: length is not a multiple of 4");
  return Base64Decode(clean);
}

Result<std::string> DecodeQ(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '_') {
      out.push_back(' ');
    } else if (c == '=') {
      // Both digits must lie inside the text: in "a=4" the "=" is at 1 and the size is 3, so 1 + 2
      // >= 3 refuses it before text[i + 2] is read.
      if (i + 2 >= text.size()) return Error(kInvalidWord);
      // Lower-case hex digits are wrong but seen in the wild, so they count too.
      int high = HexDigitValue(text[i + 1]);
      int low = HexDigitValue(text[i + 2]);
      if (high < 0 || low < 0) {
        // Names the first wrong digit: "=G1" reports G, 0x47.
        char bad = high >= 0 ? text[i + 2] : text[i + 1];
        return Error(
            fmt::format("mime: invalid hex byte {:#04x}", static_cast<unsigned char>(bad)));
      }
      out.push_back(static_cast<char>(high << 4 | low));
      i += 2;
    } else if ((c >= ' ' && c <= '~') || c == '\n' || c == '\r' || c == '\t') {
      out.push_back(c);
    } else {
      return Error(kInvalidWord);
    }
  }
  return out;
}

// Writes one to three bytes, enough for code points up to 0xffff; the callers here pass at most
// 0xfffd. For 0xe9 the result is 0xc3 0xa9.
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

  // Starts as the error, so an encoding other than B or Q is refused without a branch of its own.
  Result<std::string> bytes = Error(kInvalidWord);
  if (encoding == "B" || encoding == "b") {
    bytes = DecodeB(text);
  } else if (encoding == "Q" || encoding == "q") {
    bytes = DecodeQ(text);
  }
  if (!bytes.ok()) return bytes.error();

  const std::string name = LowerAscii(charset);
  if (name == "utf-8") return std::move(bytes).value();
  std::string out;
  if (name == "iso-8859-1") {
    // Read as unsigned char so that bytes from 0x80 up stay 128 to 255 instead of turning into
    // huge code points where char is signed.
    for (unsigned char b : *bytes) AppendUtf8(out, b);
  } else if (name == "us-ascii") {
    for (unsigned char b : *bytes) AppendUtf8(out, b < 0x80 ? char32_t{b} : char32_t{0xfffd});
  } else {
    return Error(fmt::format("mime: unhandled charset {}", Quote(charset)));
  }
  return out;
}

}  // namespace pr::cluster
