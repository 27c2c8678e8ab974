// gzip test data for the tests of the decoder and the body sink, made by hand so that zlib
// stays inside the decoder: complete members of stored (uncompressed) blocks, and the start of
// a member that decodes to zeros without end (a gzip bomb).
#ifndef PUBLISH_ROUTE_HTTP_GZIP_TEST_UTIL_H_
#define PUBLISH_ROUTE_HTTP_GZIP_TEST_UTIL_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pr::http::testing {

inline uint32_t Crc32(std::string_view data) {
  uint32_t crc = 0xffffffff;
  for (unsigned char c : data) {
    crc ^= c;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

inline void AppendLittleEndian32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// The fixed ten bytes that open a gzip member: magic, deflate, no flags, no time, unknown OS.
inline std::string GzipHeader() { return std::string("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10); }

// A complete gzip member holding `data` in stored deflate blocks, with its CRC and length.
inline std::string GzipStored(std::string_view data) {
  std::string out = GzipHeader();
  size_t at = 0;
  do {
    size_t n = std::min<size_t>(data.size() - at, 65535);
    bool last = at + n == data.size();
    out += static_cast<char>(last ? 1 : 0);  // BFINAL, BTYPE 00 (stored), then byte aligned
    out += static_cast<char>(n & 0xff);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(~n & 0xff);
    out += static_cast<char>((~n >> 8) & 0xff);
    out.append(data.substr(at, n));
    at += n;
  } while (at < data.size());
  AppendLittleEndian32(out, Crc32(data));
  AppendLittleEndian32(out, static_cast<uint32_t>(data.size()));
  return out;
}

// The first `size` bytes of a gzip member whose one fixed-Huffman block is a literal zero
// followed by copies of 258 bytes at distance 1, without end: each 13 bits unpack to 258
// zeros, so 1 MiB of it stands for about 160 MiB.
inline std::string GzipZerosWithoutEnd(size_t size) {
  std::string out = GzipHeader();
  uint32_t bits = 0;
  int count = 0;
  auto put = [&](uint32_t value, int n) {  // deflate packs bits from the least significant up
    bits |= value << count;
    count += n;
    while (count >= 8) {
      out += static_cast<char>(bits & 0xff);
      bits >>= 8;
      count -= 8;
    }
  };
  // Huffman codes are sent from their most significant bit: reversed here.
  auto code = [&](uint32_t value, int n) {
    uint32_t reversed = 0;
    for (int i = 0; i < n; ++i) reversed |= ((value >> i) & 1) << (n - 1 - i);
    put(reversed, n);
  };
  put(1, 1);      // BFINAL
  put(1, 2);      // BTYPE 01: fixed Huffman codes
  code(0x30, 8);  // literal 0
  while (out.size() < size) {
    code(0xc5, 8);  // length 258 (symbol 285)
    code(0, 5);     // distance 1 (distance code 0)
  }
  out.resize(size);
  return out;
}

}  // namespace pr::http::testing

#endif  // PUBLISH_ROUTE_HTTP_GZIP_TEST_UTIL_H_
