/*
 * Runs the client side of a SOCKS5 handshake as a state machine that does no I/O of its own. Begin
 * checks the input and queues the greeting; Feed gathers one proxy message at a time in message_,
 * asking MessageLength how much is needed and letting TakeMessage act on the complete message.
 * TakeMessage moves the state from kMethod, through kAuth if the proxy wants a password, to kReply
 * and kOpen, and queues the next bytes in output_. The caller therefore has to write out the
 * output after Begin and after each Feed, or the proxy has nothing to answer.
 */
#include "http/socks5.h"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <algorithm>

#include "base/quote.h"
#include "http/connect_tunnel.h"

namespace pr::http {
namespace {

constexpr unsigned char kVersion = 5;
constexpr unsigned char kNoAuthentication = 0;
constexpr unsigned char kUserPassword = 2;
constexpr unsigned char kNoAcceptableMethod = 0xff;
constexpr unsigned char kUserPasswordVersion = 1;
constexpr unsigned char kConnect = 1;
constexpr unsigned char kIpv4 = 1;
constexpr unsigned char kDomainName = 3;
constexpr unsigned char kIpv6 = 4;

std::string ReplyMeaning(unsigned char code) {
  switch (code) {
    case 1:
      return "general SOCKS server failure";
    case 2:
      return "connection not allowed by ruleset";
    case 3:
      return "network unreachable";
    case 4:
      return "host unreachable";
    case 5:
      return "connection refused";
    case 6:
      return "TTL expired";
    case 7:
      return "command not supported";
    case 8:
      return "address type not supported";
    default:
      return fmt::format("unknown reply code {}", code);
  }
}

// Without the cast a byte such as 0xff could turn negative where char is signed, and would then
// not equal kNoAcceptableMethod.
unsigned char At(const std::string& bytes, size_t i) {
  return static_cast<unsigned char>(bytes[i]);
}

Error WrongVersion(unsigned char version) {
  return Error(fmt::format("SOCKS5 proxy answered with version {}", version));
}

}  // namespace

// The limits of 255 come from the protocol, which sends each of these lengths in a single byte.
// The greeting strings are built with an explicit length because they contain zero bytes, at which
// a plain C string would end. Method 2 is offered only when there are credentials.
Result<Socks5Handshake> Socks5Handshake::Begin(TunnelTarget target,
                                               std::optional<ProxyCredentials> credentials) {
  if (target.host.empty() || target.port == 0 || target.host.size() > 255) {
    return Error(fmt::format("invalid proxy tunnel target {}", Quote(TunnelAuthority(target))));
  }
  if (credentials) {
    if (credentials->username.empty() || credentials->username.size() > 255) {
      return Error("SOCKS5 proxy user name must be 1 to 255 bytes long");
    }
    if (credentials->password.size() > 255) {
      return Error("SOCKS5 proxy password must be at most 255 bytes long");
    }
  }
  Socks5Handshake h(std::move(target), std::move(credentials));
  // Version 5, the number of methods, the methods.
  h.output_ = h.credentials_ ? std::string("\x05\x02\x00\x02", 4) : std::string("\x05\x01\x00", 3);
  return h;
}

// Appends the CONNECT request to output_ and moves to kReply. The host is tried as an IPv4 and
// then as an IPv6 literal; what is neither goes out as a name for the proxy to resolve.
void Socks5Handshake::WriteConnect() {
  std::string address;
  unsigned char type = kDomainName;
  unsigned char ip[16];
  if (inet_pton(AF_INET, target_.host.c_str(), ip) == 1) {
    type = kIpv4;
    address.assign(reinterpret_cast<char*>(ip), 4);
  } else if (inet_pton(AF_INET6, target_.host.c_str(), ip) == 1) {
    type = kIpv6;
    address.assign(reinterpret_cast<char*>(ip), 16);
  } else {
    // A name is preceded by its length: "api.test" becomes the byte 8 and then the eight
    // characters.
    address = static_cast<char>(target_.host.size()) + target_.host;
  }
  output_ += {static_cast<char>(kVersion), static_cast<char>(kConnect), 0, static_cast<char>(type)};
  output_ += address;
  // The port goes high byte first: 6443 is 0x192b, sent as 0x19 0x2b.
  output_ += static_cast<char>(target_.port >> 8);
  output_ += static_cast<char>(target_.port & 0xff);
  state_ = State::kReply;
}

// How long the message being read is, as far as its bytes so far tell; checks its fixed part
// as soon as it is there, so a refusal is reported even when the proxy then closes.
Result<size_t> Socks5Handshake::MessageLength() const {
  // The method choice and the password answer are both two bytes long.
  if (state_ != State::kReply) return 2;
  if (message_.size() >= 2) {
    if (At(message_, 0) != kVersion) return WrongVersion(At(message_, 0));
    if (At(message_, 1) != 0) {
      return Error(fmt::format("SOCKS5 proxy could not connect to {}: {}", TunnelAuthority(target_),
                               ReplyMeaning(At(message_, 1))));
    }
  }
  // The address type sits at index 3, so the full length is unknown before four bytes are there.
  if (message_.size() < 4) return 4;
  switch (At(message_, 3)) {
    case kIpv4:
      return 4 + 4 + 2;
    case kIpv6:
      return 4 + 16 + 2;
    // Two steps: five bytes to learn the name's length, then the total. A bound name "proxy" gives
    // 4 + 1 + 5 + 2 = 12.
    case kDomainName:
      return message_.size() < 5 ? 5 : 4 + 1 + At(message_, 4) + 2;
    default:
      return Error(
          fmt::format("SOCKS5 proxy answered with unknown address type {}", At(message_, 3)));
  }
}

// Expects a complete message in message_, as Feed ensures; the fixed indexes below rely on it.
Result<void> Socks5Handshake::TakeMessage() {
  switch (state_) {
    case State::kMethod: {
      if (At(message_, 0) != kVersion) return WrongVersion(At(message_, 0));
      unsigned char method = At(message_, 1);
      if (method == kNoAcceptableMethod) {
        return Error("SOCKS5 proxy accepts none of the offered authentication methods");
      }
      // Without credentials a choice of method 2 falls through to the "not offered" error.
      if (method == kUserPassword && credentials_) {
        const ProxyCredentials& c = *credentials_;
        output_ += static_cast<char>(kUserPasswordVersion);
        output_ += static_cast<char>(c.username.size());
        output_ += c.username;
        output_ += static_cast<char>(c.password.size());
        output_ += c.password;
        state_ = State::kAuth;
        return Ok();
      }
      if (method != kNoAuthentication) {
        return Error(fmt::format(
            "SOCKS5 proxy chose authentication method {}, which was not offered", method));
      }
      WriteConnect();
      return Ok();
    }
    case State::kAuth:
      // Only the status counts: proxies differ in the version byte they answer with.
      if (At(message_, 1) != 0) return Error("SOCKS5 proxy refused the user name and password");
      WriteConnect();
      return Ok();
    // MessageLength has already checked version and reply code. The bound address is read only to
    // remove it from the input.
    case State::kReply:
      state_ = State::kOpen;
      return Ok();
    case State::kOpen:
      break;
  }
  return Ok();
}

// Returns false when the input runs out in the middle of a message; the partial message stays in
// message_ for the next call. Once open, it returns true and leaves the input alone.
Result<bool> Socks5Handshake::Feed(std::string_view& input) {
  while (state_ != State::kOpen) {
    Result<size_t> length = MessageLength();
    if (!length.ok()) return length.error();
    if (message_.size() < *length) {
      if (input.empty()) return false;
      // Takes no more than the current message still lacks, so tunnel bytes that arrive along with
      // the reply are left to the caller.
      size_t n = std::min(*length - message_.size(), input.size());
      message_.append(input.substr(0, n));
      input.remove_prefix(n);
      continue;  // the length may grow once more bytes of the reply are known
    }
    if (Result<void> taken = TakeMessage(); !taken.ok()) return taken.error();
    // The next message is measured from index 0 again, so the old bytes have to go.
    message_.clear();
  }
  return true;
}

}  // namespace pr::http
