// Fuzz target: the JSON reader and writer. Any input either parses or gives an error. What the
// writer makes of a parsed value must parse again, and from then on reading and writing must
// keep the value: the first write may still change it (invalid UTF-8 becomes U+FFFD), later
// ones may not.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "base/json.h"
#include "base/json_reader.h"
#include "base/json_writer.h"
#include "fuzz/fuzz_input.h"

namespace {

pr::JsonValue WrittenAndReadBack(const pr::JsonValue& value) {
  pr::Result<pr::JsonValue> again = pr::ParseJson(pr::WriteJsonCompact(value));
  if (!again.ok()) pr::fuzz::PropertyFailed("written JSON does not parse");
  return std::move(*again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pr::Result<pr::JsonValue> value = pr::ParseJson(pr::fuzz::AsText(data, size));
  if (!value.ok()) return 0;
  const pr::JsonValue once = WrittenAndReadBack(*value);
  if (WrittenAndReadBack(once) != once) {
    pr::fuzz::PropertyFailed("a written JSON value changes when written and read again");
  }
  for (const auto& [key, member] : value->members) (void)pr::JsonNumberAsInt64(member);
  return 0;
}
