/*
 * Checks that decoding gives the same bytes or the same error however the input is cut, that the
 * output limit holds, and that a failure is permanent. DecodeInPieces plays the caller's part,
 * feeding pieces in order and then calling Finish, which is where truncated input shows up.
 */
#include "http/gzip_decoder.h"

#include <gtest/gtest.h>

#include "http/gzip_test_util.h"

namespace pr::http {
namespace {

using testing::GzipStored;
using testing::GzipZerosWithoutEnd;

struct Decoded {
  std::string out;
  std::string error;  // "" none
};

// Feeds `input` in pieces of `piece` bytes with ample room, then finishes.
Decoded DecodeInPieces(std::string_view input, size_t piece) {
  GzipDecoder decoder;
  Decoded d;
  // `piece` must not be zero or the loop would not advance. Empty input skips the loop, leaving
  // Finish to judge a decoder that was never fed.
  for (size_t at = 0; at < input.size(); at += piece) {
    // The room is granted afresh on each call; 1048576 bytes exceeds the largest case, so the
    // limit plays no part here.
    if (Result<void> r = decoder.Decode(input.substr(at, piece), d.out, 1 << 20); !r.ok()) {
      d.error = r.error().text();
      return d;
    }
  }
  if (Result<void> r = decoder.Finish(); !r.ok()) d.error = r.error().text();
  return d;
}

TEST(GzipDecoderTest, WholeAndByteByByteAgree) {
  const std::string route = R"({"kind":"IngressRoute","metadata":{"name":"maple-notes"}})";
  // A stored deflate block holds at most 65535 bytes, so this needs at least four. It also exceeds
  // the decoder's 64 KiB output buffer, forcing several inflate rounds.
  const std::string big(200000, 'r');  // more than one stored block
  std::string bad_crc = GzipStored(route);
  // A gzip member ends with a 4-byte checksum and a 4-byte length, low byte first. Flipping a bit
  // 8 bytes from the end spoils the checksum, 4 bytes from the end the length.
  bad_crc[bad_crc.size() - 8] ^= 1;
  std::string bad_length = GzipStored(route);
  bad_length[bad_length.size() - 4] ^= 1;
  const std::string full = GzipStored(route);
  // The cuts follow the format: dropping 12 bytes removes the 8-byte trailer and 4 bytes before
  // it, dropping 3 leaves the length incomplete, and 5 bytes is half of the fixed 10-byte header.
  struct Case {
    const char* name;
    std::string input;
    std::string out;  // checked when there is no error
    std::string error;
  } cases[] = {
      {"one member", full, route, ""},
      {"large member", GzipStored(big), big, ""},
      {"two members in a row", GzipStored("ab") + GzipStored("cd"), "abcd", ""},
      {"empty body", "", "", ""},
      {"an empty member", GzipStored(""), "", ""},
      {"not gzip", "this is not gzip data", "",
       "Error while processing content unencoding: incorrect header check"},
      {"cut inside the data", full.substr(0, full.size() - 12), "", "unexpected EOF"},
      {"cut inside the trailer", full.substr(0, full.size() - 3), "", "unexpected EOF"},
      {"cut inside the header", full.substr(0, 5), "", "unexpected EOF"},
      {"bytes after the member", full + "junk", "",
       "Error while processing content unencoding: incorrect header check"},
      {"wrong checksum", bad_crc, "",
       "Error while processing content unencoding: incorrect data check"},
      {"wrong length", bad_length, "",
       "Error while processing content unencoding: incorrect length check"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Size plus one feeds everything in a single call and stays above zero for the empty body.
    for (size_t piece : {c.input.size() + 1, size_t{1}, size_t{7}}) {
      SCOPED_TRACE(piece);
      Decoded d = DecodeInPieces(c.input, piece);
      EXPECT_EQ(d.error, c.error);
      // Output is not compared on errors, since bytes decoded before the fault was found remain in
      // it.
      if (c.error.empty()) {
        EXPECT_EQ(d.out, c.out);
      }
    }
  }
}

TEST(GzipDecoderTest, StopsWhenTheRoomIsUsedAndStaysFailed) {
  GzipDecoder decoder;
  std::string out = "x";  // what the caller already holds stays
  ASSERT_TRUE(decoder.Decode(GzipZerosWithoutEnd(1 << 20), out, 100000).ok());
  // One byte held before plus the 100000 allowed. Running out of room is a success, not an error.
  EXPECT_EQ(out.size(), 100001u);
  EXPECT_EQ(out.find_first_not_of('\0', 1), std::string::npos);

  GzipDecoder broken;
  std::string ignored;
  ASSERT_FALSE(broken.Decode("nope", ignored, 10).ok());
  // Valid gzip after bad data must still fail with the first error, since the decoder stores it
  // and returns it before looking at new input.
  Result<void> again = broken.Decode(GzipStored("fine"), ignored, 10);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().text(),
            "Error while processing content unencoding: incorrect header check");
  EXPECT_FALSE(broken.Finish().ok());
}

}  // namespace
}  // namespace pr::http
