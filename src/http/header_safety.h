// The last check before a request's headers go on the wire.
//
// A header value holding CR, LF or NUL could end the header early and smuggle text of its own
// into the request (a token file with an inner line break, a crafted user name); other control
// bytes are no part of a field value either (RFC 9110, section 5.5) and peers treat them
// differently. So a value with any control byte other than the horizontal tab is refused. The
// error names the header but never shows its value, which may be a credential.
#ifndef PUBLISH_ROUTE_HTTP_HEADER_SAFETY_H_
#define PUBLISH_ROUTE_HTTP_HEADER_SAFETY_H_

#include "base/error.h"
#include "http/message.h"

namespace pr::http {

// Fails with "invalid header field value for %q" (the header name) for the first value holding
// a byte 0x00-0x08, 0x0A-0x1F or 0x7F, and with "invalid header field name %q" for a name that
// is empty or holds a byte other than an HTTP token character.
Result<void> CheckHeaderSafety(const HttpHeaders& headers);

}  // namespace pr::http

#endif  // PUBLISH_ROUTE_HTTP_HEADER_SAFETY_H_
