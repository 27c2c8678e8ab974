// Fuzz target: the SOCKS5 handshake against whatever a proxy sends. The first byte chooses
// the target (name, IPv4, IPv6) and whether credentials are offered; the rest is the proxy's
// bytes, fed whole and in pieces. Both must agree on what was sent and how it ended, and the
// handshake never takes more than its messages' worth of bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/pieces.h"
#include "http/socks5.h"

namespace {

// Method choice, user name and password reply, and the longest CONNECT reply.
constexpr size_t kMostTaken = 2 + 2 + (4 + 1 + 255 + 2);

struct Outcome {
  std::string sent;
  std::string error;
  bool open = false;
  size_t taken = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome Run(uint8_t choice, const std::vector<std::string_view>& pieces) {
  static const char* const kHosts[] = {"api.test", "10.0.0.1", "2001:db8::1"};
  pr::http::TunnelTarget target{kHosts[choice % 3], 6443};
  std::optional<pr::http::ProxyCredentials> credentials;
  if (choice & 4) credentials = pr::http::ProxyCredentials{"user", "secret"};
  pr::Result<pr::http::Socks5Handshake> h = pr::http::Socks5Handshake::Begin(target, credentials);
  if (!h.ok()) pr::fuzz::PropertyFailed("a valid target refused");
  Outcome o;
  o.sent = h->TakeOutput();
  for (std::string_view input : pieces) {
    size_t before = input.size();
    pr::Result<bool> fed = h->Feed(input);
    o.taken += before - input.size();
    if (o.taken > kMostTaken) pr::fuzz::PropertyFailed("took more than the messages");
    o.sent += h->TakeOutput();
    if (!fed.ok()) {
      o.error = fed.error().text();
      o.taken = 0;  // how far a refused reply was read depends on the pieces
      break;
    }
    if (*fed) {
      o.open = true;
      break;
    }
    if (!input.empty()) pr::fuzz::PropertyFailed("input left while the handshake waits");
  }
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  pr::fuzz::CheckSameInPieces(
      pr::fuzz::AsText(data + 1, size - 1),
      [&](const std::vector<std::string_view>& p) { return Run(choice, p); });
  return 0;
}
