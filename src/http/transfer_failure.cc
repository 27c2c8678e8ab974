/*
 * Turns the facts gathered about a failed transfer into one line of error text. A client
 * certificate error is returned before anything else is looked at; after that the kind picks the
 * wording, and the other fields fill it in or refine it. No state is kept between calls.
 */
#include "http/transfer_failure.h"

#include <fmt/format.h>

#include "base/sys.h"
#include "http/tls_openssl.h"

namespace pr::http {
namespace {

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

std::string DescribeTransferFailure(const TransferFailure& f) {
  using Kind = TransferFailure::Kind;
  if (f.certificate_failure) return *f.certificate_failure;
  std::string proxy_prefix = f.via_proxy ? "proxyconnect tcp: " : "";
  switch (f.kind) {
    case Kind::kConnect:
      return fmt::format("{}dial tcp {}: connect: {}", proxy_prefix, f.dialled,
                         f.os_errno != 0 ? SystemErrorText(f.os_errno) : f.detail);
    case Kind::kResolveHost:
      return fmt::format("dial tcp: lookup {}: no such host", f.host);
    case Kind::kResolveProxy:
      return fmt::format("proxyconnect tcp: dial tcp: lookup {}: no such host", f.proxy_host);
    case Kind::kHandshakeTimedOut:
      return "TLS handshake timeout";
    case Kind::kTimedOut:
      // The checks go from the earliest stage to the latest: no TCP connection yet, an unfinished
      // handshake, then waiting for the answer, which is also where a reused connection ends up.
      if (f.new_connection && !f.tcp_established) {
        return fmt::format("{}dial tcp {}: i/o timeout", proxy_prefix, f.dialled);
      }
      if (f.new_connection && f.needs_tls && !f.transfer_started) return "TLS handshake timeout";
      return "timeout exceeded while awaiting headers";
    case Kind::kPeerVerification: {
      // The proxy's handshake comes before the server's, so a nonzero result here decides whatever
      // the server's fields hold.
      if (f.proxy_verify_result != 0) {
        return "proxyconnect tcp: tls: failed to verify certificate: x509: " +
               VerifyResultText(f.proxy_verify_result);
      }
      // A name mismatch is found by the HTTP library after the chain was accepted, so the
      // chain's result says nothing about it (0, or "unspecified").
      bool name_mismatch =
          (f.verify_result == 0 || f.verify_result == 1 || f.verify_result == 62) &&
          (Has(f.detail, "subject name") || Has(f.detail, "hostname mismatch") ||
           Has(f.detail, "does not match"));
      // A chain error such as 20 keeps its own text even when the detail mentions the name.
      if (name_mismatch) {
        return fmt::format(
            "tls: failed to verify certificate: x509: certificate is not valid for {}",
            f.tls_name.empty() ? f.host : f.tls_name);
      }
      return "tls: failed to verify certificate: x509: " + VerifyResultText(f.verify_result);
    }
    case Kind::kTlsConnect:
      return "tls: handshake failed: " + f.detail;
    case Kind::kReceive:
    case Kind::kSend: {
      const char* op = f.kind == Kind::kReceive ? "read" : "write";
      if (Has(f.detail, "reset by peer")) {
        return fmt::format("{} tcp {}->{}: {}: connection reset by peer", op, f.local_address,
                           f.remote_address, op);
      }
      // Has compares case, so this matches OpenSSL's lower case wording.
      if (Has(f.detail, "unexpected eof")) return "unexpected EOF";
      return f.detail;
    }
    case Kind::kNothing:
      return "EOF";
    case Kind::kPartial:
      return "unexpected EOF";
    case Kind::kOther:
      break;
  }
  return f.detail;
}

}  // namespace pr::http
