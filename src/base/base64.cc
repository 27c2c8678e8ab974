#include "base/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace pr {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each byte in the alphabet, -1 for every other byte. A table, since the
// characters of real data are random enough to defeat the branch predictor of a range test.
constexpr std::array<int8_t, 256> kValues = [] {
  std::array<int8_t, 256> values{};
  values.fill(-1);
  for (int i = 0; i < 64; ++i) values[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return values;
}();

int Base64Value(char c) { return kValues[static_cast<uint8_t>(c)]; }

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
  // One pass over the text with the group in hand; kubeconfig files carry megabytes of it.
  size_t count = text.size();  // characters other than line breaks
  if (std::memchr(text.data(), '\n', text.size()) != nullptr ||
      std::memchr(text.data(), '\r', text.size()) != nullptr) {
    for (char c : text) count -= c == '\r' || c == '\n';
  }
  auto bad = [](size_t offset) {
    return Error("illegal base64 data at input byte " + std::to_string(offset));
  };
  std::string out(count / 4 * 3, '\0');
  size_t written = 0, taken = 0;
  char group[4];
  size_t offsets[4];
  int filled = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (filled == 0 && i + 4 <= text.size()) {
      // The common case: a whole group of alphabet characters, no padding, no line break.
      int a = Base64Value(text[i]), b = Base64Value(text[i + 1]);
      int c = Base64Value(text[i + 2]), d = Base64Value(text[i + 3]);
      if ((a | b | c | d) >= 0) {
        uint32_t bits = (a << 18) | (b << 12) | (c << 6) | d;
        out[written++] = static_cast<char>(bits >> 16);
        out[written++] = static_cast<char>((bits >> 8) & 0xFF);
        out[written++] = static_cast<char>(bits & 0xFF);
        taken += 4;
        i += 3;
        continue;
      }
    }
    char c = text[i];
    if (c == '\r' || c == '\n') continue;
    if (filled == 0 && taken + 4 > count) return bad(text.size());
    group[filled] = c;
    offsets[filled] = i;
    if (++filled < 4) continue;
    bool last_group = taken + 4 == count;
    int v[4];
    int pad = 0;
    for (int j = 0; j < 4; ++j) {
      char g = group[j];
      if (g == '=' && last_group && j >= 2 && (j == 3 || group[3] == '=')) {
        v[j] = 0;
        ++pad;
        continue;
      }
      v[j] = g == '=' ? -1 : Base64Value(g);
      if (v[j] < 0 || pad > 0) return bad(offsets[j]);
    }
    uint32_t bits = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out[written++] = static_cast<char>(bits >> 16);
    out[written++] = static_cast<char>((bits >> 8) & 0xFF);
    out[written++] = static_cast<char>(bits & 0xFF);
    written -= pad;
    taken += 4;
    filled = 0;
  }
  out.resize(written);
  return out;
}

}  // namespace pr
