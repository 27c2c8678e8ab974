// The events of a YAML stream, pulled one at a time: the adapter over libyaml, the only unit
// that includes it. Record readers (the kubeconfig decoder) map the events straight onto their
// fields, so that no tree of a large document is ever built; ParseYaml (yaml.h) builds a
// JsonValue tree from them for the generic uses.
//
// What callers can rely on:
// - Aliases are expanded: an alias gives the events of its anchored node again. All aliases of
//   one document together may stand for at most 1,000,000 values and 64 MiB of scalar text
//   ("billion laughs").
// - Inside a mapping, nodes come as key, value, key, value, ...; every key is a scalar.
// - Collections nest at most kMaxYamlDepth deep, aliases expanded.
// - Scalars are typed by the YAML 1.2 core schema (see yaml.h); a scalar whose explicit core
//   tag (!!int, !!bool, !!null, !!float) does not fit its text is an error.
// - The text is UTF-8 (or UTF-16 with a byte order mark); bytes that are not, and control
//   characters such as NUL, are syntax errors.
// Every error reads "yaml: line N: description" (1-based line); syntax errors carry libyaml's
// own description of the problem. libyaml running out of memory is the normal out-of-memory
// abort (base/out_of_memory.h), as for every other allocation.
#ifndef PUBLISH_ROUTE_BASE_YAML_READER_H_
#define PUBLISH_ROUTE_BASE_YAML_READER_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "base/error.h"

namespace pr {

// Collections may nest at most this deep, aliases expanded; deeper documents are refused so
// that no document can exhaust the stack of the code that walks it.
inline constexpr int kMaxYamlDepth = 500;

enum class YamlEvent { kScalar, kMappingStart, kMappingEnd, kSequenceStart, kSequenceEnd };

enum class YamlScalarType { kNull, kBool, kNumber, kNonFinite, kString };

struct YamlScalar {
  YamlScalarType type = YamlScalarType::kString;
  bool boolean = false;  // kBool
  // Written plain and without a tag: only such a scalar may be read by older rules (the
  // YAML 1.1 words yes/no/on/off arrive as plain strings).
  bool plain = false;
  std::string_view text;    // the scalar's content, escapes resolved
  std::string_view number;  // kNumber: JSON form (decimal, no "+", no leading zeros)
};

// The boolean that readers of YAML 1.1 see in `scalar`: a boolean of the core schema, or a
// plain y, Y, yes, Yes, YES, n, N, no, No, NO, on, On, ON, off, Off or OFF; nullopt for
// anything else. For fields that only a boolean can fill, so that files written for those
// readers keep working; everywhere else these words stay text.
std::optional<bool> Yaml11Boolean(const YamlScalar& scalar);

class YamlReader {
 public:
  // `text` must stay alive and unchanged while the reader is in use.
  explicit YamlReader(std::string_view text);
  ~YamlReader();
  YamlReader(const YamlReader&) = delete;
  YamlReader& operator=(const YamlReader&) = delete;

  // Moves to the next document of the stream, skipping whatever is left of the current one:
  // true when there is one, false at the end of the stream. Anchors never reach from one
  // document into the next.
  Result<bool> NextDocument();

  // The next event of the current document, whose root is one node: a scalar, or a
  // collection's start, its nodes and its end. Once the root is complete (depth() is back at 0
  // after the first event), Next fails; NextDocument moves on.
  Result<YamlEvent> Next();

  // The scalar of the last kScalar event. Its views stay valid until the next call of Next or
  // NextDocument.
  const YamlScalar& scalar() const;

  // Where the scalar of the last kScalar event stands in the input as it is: its byte offset,
  // when the scalar was read there (not replayed for an alias), is written plain or between
  // quotes, and the input holds exactly its text at that place (nothing folded or unescaped);
  // nullopt otherwise. A reader that keeps only the place can take the text from the input
  // again later.
  std::optional<size_t> ScalarOffset() const;

  // Collections open after the last event (0 before the root and after it).
  int depth() const;

  // The 1-based line where the last event starts (for events of an alias, the alias's line).
  int line() const;

  // Reads events until depth() is `depth` (none when it is already). After the first event of
  // a node, SkipTo with the depth() from before that event passes over the rest of the node.
  Result<void> SkipTo(int depth);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_YAML_READER_H_
