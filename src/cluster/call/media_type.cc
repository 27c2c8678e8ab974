#include "cluster/call/media_type.h"

#include <optional>

#include "base/strings.h"
#include "base/unicode.h"

namespace pr::cluster {
namespace {

bool IsTokenChar(char c) {
  static constexpr std::string_view kSpecials = "()<>@,;:\\\"/[]?=";
  return c > 0x20 && c < 0x7f && kSpecials.find(c) == std::string_view::npos;
}

// The token at the start of `*in`, consumed; empty when there is none.
std::string_view TakeToken(std::string_view* in) {
  size_t n = 0;
  while (n < in->size() && IsTokenChar((*in)[n])) ++n;
  std::string_view token = in->substr(0, n);
  in->remove_prefix(n);
  return token;
}

void SkipBlanks(std::string_view* in) {
  while (!in->empty() && (in->front() == ' ' || in->front() == '\t')) in->remove_prefix(1);
}

// A quoted string at the start of `*in` (RFC 7230 qdtext and quoted-pair), consumed.
std::optional<std::string> TakeQuoted(std::string_view* in) {
  auto allowed = [](unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7f); };
  std::string value;
  for (size_t i = 1; i < in->size(); ++i) {
    unsigned char c = static_cast<unsigned char>((*in)[i]);
    if (c == '"') {
      in->remove_prefix(i + 1);
      return value;
    }
    if (c == '\\') {
      if (++i == in->size()) break;
      c = static_cast<unsigned char>((*in)[i]);
    }
    if (!allowed(c)) break;
    value.push_back(static_cast<char>(c));
  }
  return std::nullopt;
}

}  // namespace

Result<MediaType> ParseMediaType(std::string_view value) {
  std::string_view base = value.substr(0, value.find(';'));
  std::string_view rest = value.substr(base.size());

  std::string lowered = LowerAscii(TrimUnicodeSpace(base));
  std::string_view type = lowered;
  if (TakeToken(&type).empty()) return Error("mime: no media type");
  if (type.empty() || type.front() != '/') return Error("mime: expected slash after first token");
  type.remove_prefix(1);
  if (TakeToken(&type).empty()) return Error("mime: expected token after slash");
  if (!type.empty()) return Error("mime: unexpected content after media subtype");

  MediaType result{lowered, {}};
  const Error invalid("mime: invalid media parameter");
  while (true) {
    rest = TrimUnicodeSpace(rest);
    if (rest.empty()) break;
    if (rest.front() != ';') return invalid;
    rest.remove_prefix(1);
    SkipBlanks(&rest);
    if (TrimUnicodeSpace(rest).empty()) break;  // a final ";" is allowed
    std::string name = LowerAscii(TakeToken(&rest));
    SkipBlanks(&rest);
    if (name.empty() || rest.empty() || rest.front() != '=') return invalid;
    rest.remove_prefix(1);
    SkipBlanks(&rest);
    std::string param;
    if (!rest.empty() && rest.front() == '"') {
      std::optional<std::string> quoted = TakeQuoted(&rest);
      if (!quoted) return invalid;
      param = std::move(*quoted);
    } else {
      param = std::string(TakeToken(&rest));
      if (param.empty()) return invalid;
    }
    auto [it, inserted] = result.params.emplace(name, param);
    if (!inserted && it->second != param) return Error("mime: duplicate parameter name");
  }
  return result;
}

}  // namespace pr::cluster
