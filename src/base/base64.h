// Base64 in the standard alphabet (A-Z a-z 0-9 + /) with "=" padding: certificate and key
// data in kubeconfig files and plugin input, HTTP Basic credentials, MIME encoded words.
#ifndef PUBLISH_ROUTE_BASE_BASE64_H_
#define PUBLISH_ROUTE_BASE_BASE64_H_

#include <string>
#include <string_view>

#include "base/error.h"

namespace pr {

// `bytes` encoded, padded to whole groups of four characters, without line breaks.
std::string Base64Encode(std::string_view bytes);

// Decodes `text`: whole groups of four characters, "=" only as padding at the end of the last
// group ("xx==" or "xxx="); CR and LF are skipped wherever they stand. Bits left over in a
// padded group are ignored. Fails with "illegal base64 data at input byte N": N is the offset
// in `text` of the first character that is out of place, or the length of `text` when the last
// group is incomplete.
Result<std::string> Base64Decode(std::string_view text);

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_BASE64_H_
