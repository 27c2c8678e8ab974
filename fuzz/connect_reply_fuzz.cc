// Fuzz target: the reply of a proxy to CONNECT, whole and in pieces. Both must agree; an open
// tunnel means a 2xx reply, and the tunnel's bytes are exactly what follows the reply.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/pieces.h"
#include "http/connect_tunnel.h"

namespace {

struct Outcome {
  std::string error;
  bool open = false;
  size_t taken = 0;  // bytes of the reply
  bool operator==(const Outcome&) const = default;
};

Outcome Read(const std::vector<std::string_view>& pieces) {
  pr::http::ConnectReplyParser parser(4096);
  Outcome o;
  for (std::string_view input : pieces) {
    size_t before = input.size();
    pr::Result<bool> fed = parser.Feed(input);
    o.taken += before - input.size();
    if (!fed.ok()) {
      o.error = fed.error().text();
      o.taken = 0;  // how far a refused reply was read depends on the pieces
      return o;
    }
    if (*fed) {
      int status = parser.head().status;
      if (status < 200 || status > 299) pr::fuzz::PropertyFailed("open without 2xx");
      o.open = true;
      return o;
    }
    if (!input.empty()) pr::fuzz::PropertyFailed("input left while the reply is incomplete");
  }
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pr::fuzz::CheckSameInPieces(pr::fuzz::AsText(data, size), Read);
  return 0;
}
