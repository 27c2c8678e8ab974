/*
 * Assembles header lines from input that may be cut at any byte, and builds a head out of them.
 * Feed joins pieces in `line_` until a line feed arrives, then passes the line to TakeLine, which
 * takes it as the status line, a field, a continuation or the closing blank line. Start must be
 * called between heads, because Feed takes nothing more once a head is complete.
 */
#include "http/h1_head_parser.h"

#include <vector>

#include "base/strings.h"

namespace pr::http {
namespace {

Error BadStatusLine() { return Error("Unsupported HTTP version in response"); }
Error BadFieldLine() { return Error("malformed header line in response"); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void H1HeadParser::Start(bool with_status_line) {
  with_status_line_ = with_status_line;
  // Without a status line to read, that stage counts as done at once, so the first line is taken
  // as a field. `used_` is deliberately not reset here.
  status_line_done_ = !with_status_line;
  complete_ = false;
  line_.clear();
  head_ = H1Head{};
  fields_.clear();
}

Result<bool> H1HeadParser::Feed(std::string_view& input) {
  while (!complete_ && !input.empty()) {
    size_t end = input.find('\n');
    size_t piece = end == std::string_view::npos ? input.size() : end + 1;
    // Checked before anything is kept, so a line without end never grows past the bound.
    if (used_ + line_.size() + piece > max_bytes_) return HeadersTooLarge(max_bytes_);
    if (end == std::string_view::npos) {
      line_.append(input);
      input = {};
      break;
    }
    line_.append(input.substr(0, end));
    input.remove_prefix(piece);
    // `line_` still holds the CR, and the 1 stands for the line feed: "a: b\r\n" counts as 5 + 1 =
    // 6 bytes.
    used_ += line_.size() + 1;
    std::string_view line = line_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (Result<void> taken = TakeLine(line); !taken.ok()) return taken.error();
    line_.clear();
  }
  return complete_;
}

Result<void> H1HeadParser::TakeLine(std::string_view line) {
  if (!status_line_done_) {
    // "HTTP/1.1 200 OK": the version, a blank, three digits, then the end or a blank and the
    // reason (which may be empty, and is not kept).
    std::string_view version = line.substr(0, 8);
    // The length test has to come before the indexing: "HTTP/1.1 200" is exactly 12 characters, so
    // indexes 8 to 11 exist from there on.
    if ((version != "HTTP/1.1" && version != "HTTP/1.0") || line.size() < 12 || line[8] != ' ' ||
        !IsDigit(line[9]) || line[9] == '0' || !IsDigit(line[10]) || !IsDigit(line[11]) ||
        (line.size() > 12 && line[12] != ' ')) {
      return BadStatusLine();
    }
    head_.protocol = std::string(version);
    head_.status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    status_line_done_ = true;
    return Ok();
  }
  if (line.empty()) {
    // Fields move to the head only now, since a folded line could still have extended the last
    // one.
    for (HttpHeader& field : fields_)
      head_.headers.Add(std::move(field.name), std::move(field.value));
    fields_.clear();
    complete_ = true;
    return Ok();
  }
  // Feed has already removed a CR at the line's end, so one found here lies inside the line.
  if (line.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos) {
    return BadFieldLine();
  }
  if (line.front() == ' ' || line.front() == '\t') {
    // An obsolete folded line continues the field before it.
    if (fields_.empty()) return BadFieldLine();
    std::string_view more = Trim(line, kBlanks);
    if (!more.empty()) {
      std::string& value = fields_.back().value;
      // The joining blank is left out after an empty value, so "a:" followed by " b" gives "b",
      // not " b".
      if (!value.empty()) value += ' ';
      value += more;
    }
    return Ok();
  }
  // The first colon splits the line, so a value may hold more of them: "Host: a:80" gives "a:80".
  size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) return BadFieldLine();
  std::string_view name = line.substr(0, colon);
  for (unsigned char c : name) {
    if (!IsHttpTokenChar(c)) return BadFieldLine();
  }
  fields_.push_back({std::string(name), std::string(Trim(line.substr(colon + 1), kBlanks))});
  return Ok();
}

}  // namespace pr::http
