// Fuzz target: the Warning header reader with its RFC 2047 decoding. Each input line is one
// header value; the whole input is also tried as one encoded word. Every warning read has a
// three-digit code and a non-empty agent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cluster/call/rfc2047.h"
#include "cluster/call/warnings.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = pr::fuzz::AsText(data, size);
  std::vector<std::string> values;
  for (std::string_view line : pr::fuzz::SplitLines(text)) values.emplace_back(line);
  for (const pr::cluster::Warning& warning : pr::cluster::ParseWarnings(values)) {
    if (warning.code < 0 || warning.code > 999) pr::fuzz::PropertyFailed("code not 3 digits");
    if (warning.agent.empty()) pr::fuzz::PropertyFailed("warning without agent");
  }
  (void)pr::cluster::DecodeEncodedWord(text);
  return 0;
}
