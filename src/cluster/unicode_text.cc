#include "cluster/unicode_text.h"

#include <utf8proc.h>

namespace pr::cluster {
namespace {

bool IsWhiteSpace(utf8proc_int32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

// The code point at the start of `text` and its length in bytes; a negative code point for
// invalid UTF-8.
utf8proc_ssize_t Next(std::string_view text, utf8proc_int32_t* code_point) {
  utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                        static_cast<utf8proc_ssize_t>(text.size()), code_point);
  if (n <= 0) {
    *code_point = -1;
    return 1;
  }
  return n;
}

}  // namespace

std::string_view TrimUnicodeSpace(std::string_view text) {
  while (!text.empty()) {
    utf8proc_int32_t c;
    utf8proc_ssize_t n = Next(text, &c);
    if (!IsWhiteSpace(c)) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    // Step back to the start of the last character: at most 4 bytes, over continuation bytes.
    size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (text[start] & 0xc0) == 0x80) --start;
    utf8proc_int32_t c;
    utf8proc_ssize_t n = Next(text.substr(start), &c);
    if (static_cast<size_t>(n) != text.size() - start || !IsWhiteSpace(c)) break;
    text.remove_suffix(n);
  }
  return text;
}

bool IsValidUtf8WithoutControls(std::string_view text) {
  while (!text.empty()) {
    utf8proc_int32_t c;
    utf8proc_ssize_t n = Next(text, &c);
    if (c < 0 || c < 0x20 || (c >= 0x7f && c <= 0x9f)) return false;
    text.remove_prefix(n);
  }
  return true;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace pr::cluster
