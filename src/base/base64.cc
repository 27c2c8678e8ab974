#include "base/base64.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace pr {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out.push_back(kAlphabet[(n >> shift) & 63]);
  }
  if (size_t rest = bytes.size() - i; rest > 0) {
    uint32_t n = uint8_t(bytes[i]) << 16;
    if (rest == 2) n |= uint8_t(bytes[i + 1]) << 8;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

Result<std::string> Base64Decode(std::string_view text) {
  std::vector<std::pair<char, size_t>> chars;  // without line breaks, with their offsets
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') chars.emplace_back(text[i], i);
  }
  auto bad = [](size_t offset) {
    return Error("illegal base64 data at input byte " + std::to_string(offset));
  };
  std::string out;
  for (size_t q = 0; q < chars.size(); q += 4) {
    if (q + 4 > chars.size()) return bad(text.size());
    int v[4];
    int pad = 0;
    for (int j = 0; j < 4; ++j) {
      auto [c, offset] = chars[q + j];
      bool last_quantum = q + 4 == chars.size();
      if (c == '=' && last_quantum && j >= 2 && (j == 3 || chars[q + 3].first == '=')) {
        v[j] = 0;
        ++pad;
        continue;
      }
      v[j] = c == '=' ? -1 : Base64Value(c);
      if (v[j] < 0 || pad > 0) return bad(offset);
    }
    uint32_t bits = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out += static_cast<char>(bits >> 16);
    if (pad < 2) out += static_cast<char>((bits >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(bits & 0xFF);
  }
  return out;
}

}  // namespace pr
