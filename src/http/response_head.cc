#include "http/response_head.h"

#include <strings.h>

#include "base/strings.h"

namespace pr::http {
namespace {

// Optional white space at the start, and at the end also the line end.
std::string_view TrimOws(std::string_view s) { return TrimLeft(TrimRight(s, " \t\r\n"), kBlanks); }

bool Is(const std::string& name, const char* other) { return strcasecmp(name.c_str(), other) == 0; }

}  // namespace

bool ResponseHead::AddLine(std::string_view line) {
  if (line.substr(0, 5) == "HTTP/") {
    fields_.clear();
    complete_ = false;
    size_t blank = line.find(' ');
    protocol_ = std::string(line.substr(0, blank));
    Result<int64_t> status = blank == std::string_view::npos
                                 ? Result<int64_t>(Error("no status"))
                                 : ParseInteger(line.substr(blank + 1, 3), 0, 999);
    status_ = status.ok() ? static_cast<int>(*status) : 0;
    return false;
  }
  std::string_view trimmed = TrimOws(line);
  if (trimmed.empty()) {
    complete_ = status_ >= 200;
    return complete_;
  }
  if ((line.front() == ' ' || line.front() == '\t') && !fields_.empty()) {
    fields_.back().value += " " + std::string(trimmed);
    return false;
  }
  size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    fields_.push_back(
        {std::string(line.substr(0, colon)), std::string(TrimOws(line.substr(colon + 1)))});
  }
  return false;
}

HttpHeaders ResponseHead::Headers(bool decoded) const {
  bool encoded = false;
  for (const HttpHeader& f : fields_) encoded = encoded || Is(f.name, "Content-Encoding");
  HttpHeaders headers;
  for (const HttpHeader& f : fields_) {
    if (decoded && encoded && (Is(f.name, "Content-Encoding") || Is(f.name, "Content-Length"))) {
      continue;
    }
    headers.Add(f.name, f.value);
  }
  return headers;
}

}  // namespace pr::http
