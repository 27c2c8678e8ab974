// The media-type parser for Content-Type values (RFC 2045 tokens, RFC 7231 syntax):
//   type "/" subtype *( OWS ";" OWS name "=" ( token / quoted-string ) )
#ifndef PUBLISH_ROUTE_CLUSTER_CALL_MEDIA_TYPE_H_
#define PUBLISH_ROUTE_CLUSTER_CALL_MEDIA_TYPE_H_

#include <map>
#include <string>
#include <string_view>

#include "base/error.h"

namespace pr::cluster {

struct MediaType {
  std::string type;                           // "type/subtype", in lower case
  std::map<std::string, std::string> params;  // names in lower case, values as written
};

// Parses `value`. White space around the media type and the parameters is allowed, and so is
// a final ";". Errors: "mime: no media type", "mime: expected slash after first token",
// "mime: expected token after slash", "mime: unexpected content after media subtype",
// "mime: invalid media parameter", "mime: duplicate parameter name" (the same name twice with
// different values).
Result<MediaType> ParseMediaType(std::string_view value);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CALL_MEDIA_TYPE_H_
