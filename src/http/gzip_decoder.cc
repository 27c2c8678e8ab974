// The only file that includes zlib. zlib is loaded with dlopen when the first gzip body comes,
// not linked: most answers are plain, and mapping the library costs every run memory and time.
#include "http/gzip_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <optional>
#include <string>

#include "base/shared_library.h"

namespace pr::http {
namespace {

// Output is produced into a buffer of this size and appended from there: inflating straight
// into the caller's string would clear a whole step of it for every piece of input, however
// small the piece.
constexpr size_t kOutputStep = 64 * 1024;
// zlib counts in uInt; larger inputs are fed in pieces of this size.
constexpr size_t kInputStep = size_t{1} << 30;

// zlib's functions that the decoder calls.
struct Zlib {
  decltype(inflateInit2_)* inflate_init2;
  decltype(inflate)* inflate_some;
  decltype(inflateReset)* inflate_reset;
  decltype(inflateEnd)* inflate_end;
};

// Loads the library of the ABI that <zlib.h> describes once, on the first call.
Result<const Zlib*> LoadZlib() {
  static const Result<const Zlib*> loaded = []() -> Result<const Zlib*> {
    Result<SharedLibrary> so = SharedLibrary::Load("libz.so.1", "zlib");
    if (!so.ok()) return so.error();
    static Zlib lib;
    if (!so->Find(lib.inflate_init2, "inflateInit2_") || !so->Find(lib.inflate_some, "inflate") ||
        !so->Find(lib.inflate_reset, "inflateReset") || !so->Find(lib.inflate_end, "inflateEnd")) {
      return Error("loading zlib: libz.so.1 lacks a function of zlib 1.2");
    }
    return &lib;
  }();
  return loaded;
}

Error ZlibError(const z_stream& z) {
  return Error(std::string("Error while processing content unencoding: ") +
               (z.msg != nullptr ? z.msg : "Unknown failure within decompression software."));
}

}  // namespace

struct GzipDecoder::State {
  z_stream z{};
  const Zlib* zlib = nullptr;  // set once `z` is initialised
  bool in_member = false;  // bytes of a member have been fed and its end not yet reached
  std::optional<Error> failure;
  std::string buffer = std::string(kOutputStep, '\0');

  ~State() {
    if (zlib != nullptr) zlib->inflate_end(&z);
  }
};

GzipDecoder::GzipDecoder() = default;
GzipDecoder::~GzipDecoder() = default;

Result<void> GzipDecoder::Decode(std::string_view input, std::string& out, size_t room) {
  if (!state_) state_ = std::make_unique<State>();  // made on first use: most bodies are plain
  State& s = *state_;
  if (s.failure) return *s.failure;
  if (s.zlib == nullptr) {
    Result<const Zlib*> zlib = LoadZlib();
    if (!zlib.ok()) {
      s.failure = zlib.error();
      return *s.failure;
    }
    // 32 added to the window bits: zlib detects the gzip or zlib wrapper itself.
    if ((*zlib)->inflate_init2(&s.z, MAX_WBITS + 32, ZLIB_VERSION,
                               static_cast<int>(sizeof(z_stream))) != Z_OK) {
      s.failure = ZlibError(s.z);
      return *s.failure;
    }
    s.zlib = *zlib;
  }
  while (room > 0 && !input.empty()) {
    size_t in_now = std::min(input.size(), kInputStep);
    s.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    s.z.avail_in = static_cast<uInt>(in_now);
    s.in_member = true;
    // Inflate until this piece of input is used up and no output is pending, or the room is.
    bool out_full = true;
    while (room > 0 && (s.z.avail_in > 0 || out_full)) {
      size_t step = std::min(room, s.buffer.size());
      s.z.next_out = reinterpret_cast<Bytef*>(s.buffer.data());
      s.z.avail_out = static_cast<uInt>(step);
      int rc = s.zlib->inflate_some(&s.z, Z_NO_FLUSH);
      size_t produced = step - s.z.avail_out;
      out.append(s.buffer.data(), produced);
      room -= produced;
      out_full = s.z.avail_out == 0;
      if (rc == Z_STREAM_END) {
        s.in_member = false;
        if (s.z.avail_in == 0) break;
        // Another member follows (or bytes that are not one, which the next inflate reports).
        s.zlib->inflate_reset(&s.z);
        s.in_member = true;
        continue;
      }
      if (rc == Z_BUF_ERROR) break;  // no progress possible: all input taken, nothing pending
      if (rc != Z_OK) {
        s.failure = ZlibError(s.z);
        return *s.failure;
      }
    }
    size_t used = in_now - s.z.avail_in;
    input.remove_prefix(used);
    if (s.z.avail_in > 0) break;  // out of room
  }
  return Ok();
}

Result<void> GzipDecoder::Finish() const {
  if (!state_) return Ok();
  if (state_->failure) return *state_->failure;
  if (state_->in_member) return Error("unexpected EOF");
  return Ok();
}

}  // namespace pr::http
