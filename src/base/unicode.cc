#include "base/unicode.h"

#include <utf8proc.h>

namespace pr {
namespace {

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

utf8proc_category_t Category(char32_t c) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(c));
}

}  // namespace

Utf8Char DecodeUtf8At(std::string_view text, size_t pos) {
  // utf8proc_iterate is strict in just the ways promised: it refuses overlong forms, surrogates,
  // values above U+10FFFF and sequences cut short.
  utf8proc_int32_t c;
  utf8proc_ssize_t n =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                       static_cast<utf8proc_ssize_t>(text.size() - pos), &c);
  if (n <= 0) return {};
  return {static_cast<char32_t>(c), static_cast<size_t>(n)};
}

// ASCII is answered without utf8proc's tables: they are over 300 KB, and most texts a run
// checks are ASCII, so a lookup would only bring their pages in.
bool IsGraphic(char32_t c) {
  if (c < 0x80) return c > 0x20 && c < 0x7f;
  if (c > 0x10FFFF) return false;
  switch (Category(c)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM:
    case UTF8PROC_CATEGORY_SC:
    case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

bool IsSeparator(char32_t c) {
  if (c < 0x80) return c == U' ';
  if (c > 0x10FFFF) return false;
  utf8proc_category_t category = Category(c);
  return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL ||
         category == UTF8PROC_CATEGORY_ZP;
}

bool IsPrintable(char32_t c) { return c == U' ' || IsGraphic(c); }

bool IsValidUtf8WithoutControls(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    Utf8Char c = DecodeUtf8At(text, pos);
    if (c.width == 0 || IsControl(c.code_point)) return false;
    pos += c.width;
  }
  return true;
}

}  // namespace pr
