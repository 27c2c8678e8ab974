/*
 * Keeps header fields in a vector in the order they were added and finds them by a linear search,
 * so one name may occur several times.
 */
#include "http/message.h"

#include "base/strings.h"

namespace pr::http {

// The pointer aims into fields_, so a later Add or Set can leave it dangling.
const std::string* HttpHeaders::Get(std::string_view name) const {
  for (const HttpHeader& h : fields_) {
    if (EqualsIgnoringAsciiCase(h.name, name)) return &h.value;
  }
  return nullptr;
}

std::vector<std::string> HttpHeaders::Values(std::string_view name) const {
  std::vector<std::string> values;
  for (const HttpHeader& h : fields_) {
    if (EqualsIgnoringAsciiCase(h.name, name)) values.push_back(h.value);
  }
  return values;
}

void HttpHeaders::Add(std::string name, std::string value) {
  fields_.push_back({std::move(name), std::move(value)});
}

void HttpHeaders::Set(std::string name, std::string value) {
  // The old fields go before the new one is appended, so a replaced field moves to the end; name
  // is moved from only after the comparisons.
  std::erase_if(fields_,
                [&](const HttpHeader& h) { return EqualsIgnoringAsciiCase(h.name, name); });
  fields_.push_back({std::move(name), std::move(value)});
}

}  // namespace pr::http
