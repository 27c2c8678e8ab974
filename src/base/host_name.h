// What counts as a host name or an IP address where a value must name a host and nothing else
// (the TLS server name, which goes into the handshake and the certificate check as it is).
//
// The rule is narrow on purpose; a value outside it is refused rather than cut or guessed at:
// - an IPv4 address in dotted decimal or an IPv6 address, as inet_pton reads them (IPv6 without
//   brackets and without a zone);
// - or a host name: labels joined by single dots, with at most one dot at the end; each label 1
//   to 63 bytes of ASCII letters, digits, "-" and "_" (underscores and odd hyphens are seen in
//   real names); at most 253 bytes without the final dot. Names beyond ASCII are written in
//   their "xn--" form.
#ifndef PUBLISH_ROUTE_BASE_HOST_NAME_H_
#define PUBLISH_ROUTE_BASE_HOST_NAME_H_

#include <string_view>

namespace pr {

// Whether `text` is an IP address or a host name by the rule above. The empty text is neither.
bool IsHostNameOrIpAddress(std::string_view text);

// Whether `text` is an IP address by the rule above.
bool IsIpAddress(std::string_view text);

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_HOST_NAME_H_
