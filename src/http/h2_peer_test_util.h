// A scripted HTTP/2 server for tests of the client's connection code, on the in-memory pair
// (memory_conn_test_util.h, whose ScriptedPeer runs the script). Its frames are built by hand
// here, so a test can send what no well-behaved server would: bad header blocks, frames on
// streams they may not use, SETTINGS out of range; what the client sent is read back as frames.
#ifndef PUBLISH_ROUTE_HTTP_H2_PEER_TEST_UTIL_H_
#define PUBLISH_ROUTE_HTTP_H2_PEER_TEST_UTIL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fake_system_test_util.h"
#include "http/memory_conn_test_util.h"

namespace pr::http::h2test {

enum FrameType : uint8_t {
  kData = 0,
  kHeaders = 1,
  kRstStream = 3,
  kSettings = 4,
  kPing = 6,
  kGoAway = 7,
  kWindowUpdate = 8,
  kContinuation = 9,
};
inline constexpr uint8_t kEndStream = 0x1;  // on HEADERS and DATA
inline constexpr uint8_t kAck = 0x1;        // the same bit on SETTINGS and PING
inline constexpr uint8_t kEndHeaders = 0x4;

// Error codes (RFC 9113 7).
enum ErrorCode : uint32_t {
  kNoError = 0,
  kProtocolError = 1,
  kInternalError = 2,
  kFlowControlError = 3,
  kFrameSizeError = 6,
  kRefusedStream = 7,
  kCancel = 8,
  kCompressionError = 9,
};

// Settings identifiers.
inline constexpr uint16_t kMaxConcurrentStreams = 3;
inline constexpr uint16_t kInitialWindowSize = 4;
inline constexpr uint16_t kMaxFrameSize = 5;

inline void PutBig(std::string& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

inline uint32_t GetBig(std::string_view in, size_t at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | static_cast<uint8_t>(in[at + i]);
  return value;
}

inline std::string Frame(uint8_t type, uint8_t flags, uint32_t stream, std::string_view payload) {
  std::string out;
  PutBig(out, payload.size(), 3);
  out.push_back(static_cast<char>(type));
  out.push_back(static_cast<char>(flags));
  PutBig(out, stream, 4);
  out.append(payload);
  return out;
}

inline std::string Settings(const std::vector<std::pair<uint16_t, uint32_t>>& entries = {}) {
  std::string payload;
  for (auto [id, value] : entries) {
    PutBig(payload, id, 2);
    PutBig(payload, value, 4);
  }
  return Frame(kSettings, 0, 0, payload);
}


// An HPACK integer with an N-bit prefix whose upper bits are `first`.
inline void PutHpackInteger(std::string& out, uint8_t first, int prefix_bits, size_t value) {
  size_t max = (size_t{1} << prefix_bits) - 1;
  if (value < max) {
    out.push_back(static_cast<char>(first | value));
    return;
  }
  out.push_back(static_cast<char>(first | max));
  for (value -= max; value >= 128; value /= 128) {
    out.push_back(static_cast<char>(value % 128 + 128));
  }
  out.push_back(static_cast<char>(value));
}

// A header block of literal fields without indexing and without Huffman coding.
inline std::string HeaderBlock(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    out.push_back(0);
    PutHpackInteger(out, 0, 7, name.size());
    out += name;
    PutHpackInteger(out, 0, 7, value.size());
    out += value;
  }
  return out;
}

inline std::string Headers(uint32_t stream,
                           const std::vector<std::pair<std::string, std::string>>& fields,
                           bool end_stream) {
  return Frame(kHeaders, kEndHeaders | (end_stream ? kEndStream : 0), stream, HeaderBlock(fields));
}

inline std::string Data(uint32_t stream, std::string_view bytes, bool end_stream) {
  return Frame(kData, end_stream ? kEndStream : 0, stream, bytes);
}

inline std::string RstStream(uint32_t stream, uint32_t code) {
  std::string payload;
  PutBig(payload, code, 4);
  return Frame(kRstStream, 0, stream, payload);
}

inline std::string GoAway(uint32_t last_stream, uint32_t code, std::string_view debug = "") {
  std::string payload;
  PutBig(payload, last_stream, 4);
  PutBig(payload, code, 4);
  payload += debug;
  return Frame(kGoAway, 0, 0, payload);
}

inline std::string Ping(std::string_view opaque, bool ack) {
  return Frame(kPing, ack ? kAck : 0, 0, opaque);
}

inline std::string WindowUpdate(uint32_t stream, uint32_t increment) {
  std::string payload;
  PutBig(payload, increment, 4);
  return Frame(kWindowUpdate, 0, stream, payload);
}

// A whole answer on `stream`: the head, then the body with END_STREAM.
inline std::string Answer(uint32_t stream, int status, std::string_view body) {
  return Headers(stream, {{":status", std::to_string(status)}}, false) + Data(stream, body, true);
}

struct H2Frame {
  uint8_t type = 0;
  uint8_t flags = 0;
  uint32_t stream = 0;
  std::string payload;
  // The error code of a RST_STREAM or GOAWAY.
  uint32_t ErrorCode() const { return GetBig(payload, type == kGoAway ? 4 : 0, 4); }
};

inline constexpr std::string_view kClientPreface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

// A ScriptedPeer that reads back what the client sent as HTTP/2 frames.
class ScriptedH2Server : public ScriptedPeer {
 public:
  using ScriptedPeer::ScriptedPeer;

  // What the client sent after its preface, frame by frame (a frame cut short is left out).
  std::vector<H2Frame> ClientFrames() const {
    std::string_view in = pipe().from_client;
    std::vector<H2Frame> frames;
    if (!in.starts_with(kClientPreface)) return frames;
    in.remove_prefix(kClientPreface.size());
    while (in.size() >= 9) {
      size_t length = GetBig(in, 0, 3);
      if (in.size() < 9 + length) break;
      frames.push_back({static_cast<uint8_t>(in[3]), static_cast<uint8_t>(in[4]),
                        GetBig(in, 5, 4) & 0x7fffffff, std::string(in.substr(9, length))});
      in.remove_prefix(9 + length);
    }
    return frames;
  }

  // The client's frames of `type` (and with all of `flags`).
  std::vector<H2Frame> ClientFrames(uint8_t type, uint8_t flags = 0) const {
    std::vector<H2Frame> matching;
    for (H2Frame& f : ClientFrames()) {
      if (f.type == type && (f.flags & flags) == flags) matching.push_back(std::move(f));
    }
    return matching;
  }
};

}  // namespace pr::http::h2test

#endif  // PUBLISH_ROUTE_HTTP_H2_PEER_TEST_UTIL_H_
