// Cuts a fuzz input into pieces of varying size, the way reads from a socket would deliver
// it, so that the incremental parsers are fed across every kind of boundary. The cuts follow
// from the input itself, so a finding replays the same way.
#ifndef PUBLISH_ROUTE_FUZZ_PIECES_H_
#define PUBLISH_ROUTE_FUZZ_PIECES_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"

namespace pr::fuzz {

inline std::vector<std::string_view> Pieces(std::string_view text) {
  uint64_t state = 1469598103934665603ull;  // FNV-1a of the input seeds the cuts
  for (unsigned char c : text) state = (state ^ c) * 1099511628211ull;
  std::vector<std::string_view> pieces;
  while (!text.empty()) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    uint64_t r = state >> 33;
    size_t n = r % 8 == 0 ? 1 + r % 4096 : 1 + r % 17;  // mostly small, now and then large
    if (n > text.size()) n = text.size();
    pieces.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return pieces;
}

// Runs `run` (pieces -> an outcome with ==) on `text` whole and cut into Pieces, and fails
// when the outcomes differ: where the reads happen to end must not change the result.
template <class Run>
void CheckSameInPieces(std::string_view text, Run run) {
  if (!(run(std::vector<std::string_view>{text}) == run(Pieces(text)))) {
    PropertyFailed("whole and in pieces differ");
  }
}

}  // namespace pr::fuzz

#endif  // PUBLISH_ROUTE_FUZZ_PIECES_H_
