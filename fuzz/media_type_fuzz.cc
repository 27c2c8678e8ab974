// Fuzz target: the media-type parser for Content-Type values. A parsed type is lower case and
// holds exactly one "/".
#include <cstddef>
#include <cstdint>

#include "cluster/call/media_type.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pr::Result<pr::cluster::MediaType> media =
      pr::cluster::ParseMediaType(pr::fuzz::AsText(data, size));
  if (!media.ok()) return 0;
  const std::string& type = media->type;
  if (type.find('/') == std::string::npos || type.find('/') != type.rfind('/')) {
    pr::fuzz::PropertyFailed("media type without exactly one slash");
  }
  for (char c : type) {
    if (c >= 'A' && c <= 'Z') pr::fuzz::PropertyFailed("media type not in lower case");
  }
  return 0;
}
