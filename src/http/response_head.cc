/*
 * Collects an answer's head line by line. AddLine keeps the state of the latest status line and
 * appends or extends fields until an empty line ends the head; Headers then copies the fields out,
 * filtered if the body was decoded.
 */
#include "http/response_head.h"

#include <strings.h>

#include <cstdlib>

namespace pr::http {
namespace {

std::string_view TrimOws(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

bool Is(const std::string& name, const char* other) { return strcasecmp(name.c_str(), other) == 0; }

}  // namespace

bool ResponseHead::AddLine(std::string_view line) {
  if (line.substr(0, 5) == "HTTP/") {
    fields_.clear();
    complete_ = false;
    size_t blank = line.find(' ');
    protocol_ = std::string(line.substr(0, blank));
    // Reads at most three characters after the blank; a status line without a blank gives 0, which
    // can never complete a head.
    status_ = blank == std::string_view::npos
                  ? 0
                  : std::atoi(std::string(line.substr(blank + 1, 3)).c_str());
    return false;
  }
  std::string_view trimmed = TrimOws(line);
  if (trimmed.empty()) {
    // After a 100 this stays false, and the next status line clears the interim fields.
    complete_ = status_ >= 200;
    return complete_;
  }
  // The line has a first character here, since an empty one returned above. A fold with no field
  // before it falls through to the colon check.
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
  // Looks through all fields first, because Content-Length may come before Content-Encoding.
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
