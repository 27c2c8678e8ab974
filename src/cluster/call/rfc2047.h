// Decoding of one RFC 2047 encoded word ("=?charset?encoding?text?="), as servers use it to
// send non-ASCII warning texts in HTTP headers.
#ifndef PUBLISH_ROUTE_CLUSTER_CALL_RFC2047_H_
#define PUBLISH_ROUTE_CLUSTER_CALL_RFC2047_H_

#include <string>
#include <string_view>

#include "base/error.h"

namespace pr::cluster {

// The text of `word` in UTF-8 when the whole of it is one encoded word: "=?", a non-empty
// charset, "?", the encoding "B" or "Q" (either case), "?", the encoded text (no "?"; may be
// empty), "?=". Charsets: utf-8 (bytes taken as they are), iso-8859-1 (each byte one code
// point) and us-ascii (bytes above 127 become U+FFFD), in any letter case. B is standard Base64
// with padding (line breaks skipped); Q is "_" for a blank, "=" and two hex digits for a byte,
// and printable ASCII, tab, CR and LF as they are.
//
// Fails with "mime: invalid RFC 2047 encoded-word" for anything that is not such a word,
// "mime: unhandled charset %q" for another charset, or the decoding error of the text.
Result<std::string> DecodeEncodedWord(std::string_view word);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CALL_RFC2047_H_
