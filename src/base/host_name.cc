/*
 * Decides by byte rules and inet_pton whether a text is an IP address or a host name. The address
 * test runs first, and IsHostName sees only what it refuses; no name is resolved.
 */
#include "base/host_name.h"

#include <arpa/inet.h>

#include <string>

namespace pr {
namespace {

constexpr size_t kMaxLabel = 63;
constexpr size_t kMaxName = 253;

bool IsLabelByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

bool IsHostName(std::string_view name) {
  // The final dot goes before the length check, so 253 bytes plus a dot pass.
  if (name.ends_with('.')) name.remove_suffix(1);
  if (name.empty() || name.size() > kMaxName) return false;
  size_t label = 0;
  for (char c : name) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
    } else if (!IsLabelByte(c) || ++label > kMaxLabel) {
      return false;
    }
  }
  // Zero here means the name still ends in a dot, as "a.." does after one dot is removed.
  return label > 0;
}

}  // namespace

bool IsIpAddress(std::string_view text) {
  // inet_pton reads a C string: a NUL inside would cut the text, so it is refused first.
  if (text.find('\0') != std::string_view::npos) return false;
  const std::string s(text);
  unsigned char buffer[16];
  return ::inet_pton(AF_INET, s.c_str(), buffer) == 1 ||
         ::inet_pton(AF_INET6, s.c_str(), buffer) == 1;
}

bool IsHostNameOrIpAddress(std::string_view text) { return IsIpAddress(text) || IsHostName(text); }

}  // namespace pr
