// The YAML event reader over libyaml's event parser; the only file that includes <yaml.h>.
//
// libyaml reports aliases as events naming an anchor and leaves their expansion to its caller.
// Here the events of anchored nodes are kept in a log while they are read (scalar texts once,
// in one arena), and an alias replays its range of the log. Only events inside some anchored
// node are logged, so a document without anchors costs nothing beyond libyaml's own parse.
//
// libyaml is loaded with dlopen when the first reader is made, not linked: most runs that end
// early (help, an option error, a missing kubeconfig) read no YAML, and mapping and
// relocating the library costs them about as much as the rest of their start.
#include "base/yaml_reader.h"

#include <yaml.h>

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/out_of_memory.h"
#include "base/quote.h"
#include "base/shared_library.h"
#include "base/yaml_scalar.h"

namespace pr {
namespace {

using yaml_internal::PlainKind;
using yaml_internal::PlainScalar;
using yaml_internal::ResolvePlain;

// What the aliases of one document may stand for, all together: values, and bytes of scalar
// text. A few nested aliases can otherwise stand for billions of values, and a few of a long
// scalar for gigabytes that every reader that keeps the text then copies.
constexpr size_t kMaxAliasExpansion = 1'000'000;
constexpr size_t kMaxAliasText = size_t{64} << 20;

constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

// The library of the ABI that <yaml.h> describes.
constexpr const char* kLibYamlFile = "libyaml-0.so.2";

// libyaml's functions that the reader calls.
struct LibYaml {
  decltype(yaml_parser_initialize)* parser_initialize;
  decltype(yaml_parser_set_input_string)* parser_set_input_string;
  decltype(yaml_parser_parse)* parser_parse;
  decltype(yaml_event_delete)* event_delete;
  decltype(yaml_parser_delete)* parser_delete;
};

// Loads the library once, on the first call; it stays loaded until the process ends.
Result<const LibYaml*> LoadLibYaml() {
  static const Result<const LibYaml*> loaded = []() -> Result<const LibYaml*> {
    Result<SharedLibrary> so = SharedLibrary::Load(kLibYamlFile, "libyaml");
    if (!so.ok()) return Error("yaml: " + so.error().text());
    static LibYaml lib;
    if (!so->Find(lib.parser_initialize, "yaml_parser_initialize") ||
        !so->Find(lib.parser_set_input_string, "yaml_parser_set_input_string") ||
        !so->Find(lib.parser_parse, "yaml_parser_parse") ||
        !so->Find(lib.event_delete, "yaml_event_delete") ||
        !so->Find(lib.parser_delete, "yaml_parser_delete")) {
      return Error(std::string("yaml: loading libyaml: ") + kLibYamlFile +
                   " lacks a function of libyaml 0.2");
    }
    return &lib;
  }();
  return loaded;
}

Error LineError(int line, std::string_view message) {
  if (line <= 0) return Error("yaml: " + std::string(message));
  return Error("yaml: line " + std::to_string(line) + ": " + std::string(message));
}

YamlScalarType TypeOf(PlainKind kind) {
  switch (kind) {
    case PlainKind::kNull:
      return YamlScalarType::kNull;
    case PlainKind::kBool:
      return YamlScalarType::kBool;
    case PlainKind::kNumber:
      return YamlScalarType::kNumber;
    case PlainKind::kNonFinite:
      return YamlScalarType::kNonFinite;
    case PlainKind::kString:
      break;
  }
  return YamlScalarType::kString;
}

// An event as the log keeps it; texts are spans of the arena.
struct Logged {
  YamlEvent event;
  YamlScalarType type = YamlScalarType::kString;
  bool boolean = false;
  bool plain = false;
  size_t text_begin = 0, text_size = 0;
  size_t number_begin = 0, number_size = 0;
};

struct Anchor {
  bool complete = false;      // false while the anchored node is still being read
  size_t begin = 0, end = 0;  // its events in the log
};

// An anchored collection still open, and where its events begin in the log.
struct OpenAnchor {
  std::string name;
  size_t begin;
  size_t depth;  // frames open once its start event is read
};

struct Frame {
  bool mapping;
  bool awaiting_key;  // mappings: the next node is a key
};

}  // namespace

struct YamlReader::State {
  std::string_view input;
  const LibYaml* lib = nullptr;  // set once the parser is initialised
  yaml_parser_t parser;
  yaml_event_t event;
  bool holds_event = false;
  std::optional<Error> failed;

  bool in_document = false;
  bool root_started = false;
  bool stream_ended = false;
  std::vector<Frame> frames;
  int line = 0;
  YamlScalar scalar;
  std::string number;  // backs scalar.number for events read from libyaml

  std::unordered_map<std::string, Anchor> anchors;
  std::vector<OpenAnchor> open_anchors;
  std::vector<Logged> log;
  std::string arena;
  size_t replay_pos = 0, replay_end = 0;
  size_t expanded = 0;       // values replayed for aliases
  size_t expanded_text = 0;  // bytes of scalar text among them

  bool root_done() const { return root_started && frames.empty(); }

  void ReleaseEvent() {
    if (holds_event) lib->event_delete(&event);
    holds_event = false;
  }

  Error Fail(Error error) {
    failed = error;
    return error;
  }

  // libyaml's own description of what it could not read.
  Error ParserError() {
    if (parser.error == YAML_MEMORY_ERROR) AbortOutOfMemory();  // as for any allocation
    std::string problem = parser.problem != nullptr ? parser.problem : "cannot parse the text";
    size_t line_index = parser.problem_mark.line;
    if (parser.error == YAML_READER_ERROR) {
      // Reader errors (bytes that are not UTF-8, control characters) come with a byte offset.
      size_t end = std::min(parser.problem_offset, input.size());
      line_index = std::count(input.begin(), input.begin() + end, '\n');
    }
    return Fail(LineError(static_cast<int>(line_index) + 1, problem));
  }

  Result<yaml_event_type_t> ParseEvent() {
    ReleaseEvent();
    if (!lib->parser_parse(&parser, &event)) return ParserError();
    holds_event = true;
    line = static_cast<int>(event.start_mark.line) + 1;
    return event.type;
  }

  void ResetDocument() {
    frames.clear();
    root_started = false;
    anchors.clear();
    open_anchors.clear();
    log.clear();
    arena.clear();
    replay_pos = replay_end = 0;
    expanded = expanded_text = 0;
  }

  // Types the scalar of the current libyaml event.
  Result<void> ResolveScalar() {
    const auto& s = event.data.scalar;
    scalar = YamlScalar{};
    scalar.text = std::string_view(reinterpret_cast<const char*>(s.value), s.length);
    const char* tag = reinterpret_cast<const char*>(s.tag);
    if (tag == nullptr) {
      if (s.style != YAML_PLAIN_SCALAR_STYLE) return Ok();  // quoted, literal, folded: text
      scalar.plain = true;
      return Take(ResolvePlain(scalar.text));
    }
    std::string_view full = tag;
    if (!full.starts_with(kCoreTagPrefix)) return Ok();  // "!" and own tags: the text
    std::string_view name = full.substr(kCoreTagPrefix.size());
    if (name != "null" && name != "bool" && name != "int" && name != "float") {
      return Ok();  // !!str, !!binary, !!timestamp, ...: their text
    }
    PlainScalar plain = ResolvePlain(scalar.text);
    bool fits = (name == "null" && plain.kind == PlainKind::kNull) ||
                (name == "bool" && plain.kind == PlainKind::kBool) ||
                (name == "float" && plain.kind == PlainKind::kNumber) ||
                (name == "int" && plain.kind == PlainKind::kNumber &&
                 plain.number.find_first_of(".eE") == std::string::npos);
    if (!fits) {
      return Fail(
          LineError(line, "cannot decode " + Quote(scalar.text) + " as !!" + std::string(name)));
    }
    return Take(std::move(plain));
  }

  Result<void> Take(PlainScalar plain) {
    scalar.type = TypeOf(plain.kind);
    scalar.boolean = plain.boolean;
    if (plain.kind == PlainKind::kNumber) {
      number = std::move(plain.number);
      scalar.number = number;
    }
    return Ok();
  }

  void Record(YamlEvent e, const Logged* replayed) {
    if (replayed != nullptr) {
      log.push_back(*replayed);  // its texts are in the arena already
      return;
    }
    Logged entry{e};
    if (e == YamlEvent::kScalar) {
      entry.type = scalar.type;
      entry.boolean = scalar.boolean;
      entry.plain = scalar.plain;
      entry.text_begin = arena.size();
      entry.text_size = scalar.text.size();
      arena.append(scalar.text);
      entry.number_begin = arena.size();
      entry.number_size = scalar.number.size();
      arena.append(scalar.number);
    }
    log.push_back(entry);
  }

  // What every event goes through, read or replayed: the key and depth rules, the alias limit,
  // the log, and the anchors it completes.
  Result<YamlEvent> Emit(YamlEvent e, const char* anchor, const Logged* replayed) {
    bool starts_node = e != YamlEvent::kMappingEnd && e != YamlEvent::kSequenceEnd;
    bool starts_collection = e == YamlEvent::kMappingStart || e == YamlEvent::kSequenceStart;
    if (starts_node) {
      if (!frames.empty() && frames.back().mapping) {
        Frame& top = frames.back();
        if (top.awaiting_key && starts_collection) {
          return Fail(LineError(line, "mapping key must be a scalar"));
        }
        top.awaiting_key = !top.awaiting_key;
      }
      if (replayed != nullptr) {
        expanded_text += replayed->text_size;
        if (++expanded > kMaxAliasExpansion || expanded_text > kMaxAliasText) {
          return Fail(LineError(line, "document contains excessive aliasing"));
        }
      }
      root_started = true;
    }
    if (starts_collection) {
      if (frames.size() >= static_cast<size_t>(kMaxYamlDepth)) {
        return Fail(LineError(line, "document nests collections deeper than " +
                                        std::to_string(kMaxYamlDepth) + " levels"));
      }
      frames.push_back(Frame{e == YamlEvent::kMappingStart, true});
    }
    if (anchor != nullptr) {
      anchors[anchor] = Anchor{};
      // A scalar is complete with its one event, a collection once its depth closes again.
      open_anchors.push_back(
          OpenAnchor{anchor, log.size(), starts_collection ? frames.size() : frames.size() + 1});
    }
    if (!open_anchors.empty()) Record(e, replayed);
    if (!starts_node) frames.pop_back();
    while (!open_anchors.empty() && open_anchors.back().depth > frames.size()) {
      OpenAnchor& done = open_anchors.back();
      anchors[done.name] = Anchor{true, done.begin, log.size()};
      open_anchors.pop_back();
    }
    return e;
  }

  Result<YamlEvent> Replay() {
    Logged entry = log[replay_pos++];
    if (entry.event == YamlEvent::kScalar) {
      scalar = YamlScalar{entry.type, entry.boolean, entry.plain,
                          std::string_view(arena).substr(entry.text_begin, entry.text_size),
                          std::string_view(arena).substr(entry.number_begin, entry.number_size)};
    }
    return Emit(entry.event, nullptr, &entry);
  }

  Result<YamlEvent> Read() {
    auto type = ParseEvent();
    if (!type.ok()) return type.error();
    auto anchor = [](yaml_char_t* name) { return reinterpret_cast<const char*>(name); };
    switch (*type) {
      case YAML_ALIAS_EVENT: {
        auto it = anchors.find(anchor(event.data.alias.anchor));
        if (it == anchors.end()) {
          return Fail(LineError(line, "the referenced anchor is not defined"));
        }
        if (!it->second.complete) {
          return Fail(LineError(line, "alias refers to a node that contains it"));
        }
        replay_pos = it->second.begin;
        replay_end = it->second.end;
        return Replay();
      }
      case YAML_SCALAR_EVENT:
        if (auto r = ResolveScalar(); !r.ok()) return r.error();
        return Emit(YamlEvent::kScalar, anchor(event.data.scalar.anchor), nullptr);
      case YAML_SEQUENCE_START_EVENT:
        return Emit(YamlEvent::kSequenceStart, anchor(event.data.sequence_start.anchor), nullptr);
      case YAML_SEQUENCE_END_EVENT:
        return Emit(YamlEvent::kSequenceEnd, nullptr, nullptr);
      case YAML_MAPPING_START_EVENT:
        return Emit(YamlEvent::kMappingStart, anchor(event.data.mapping_start.anchor), nullptr);
      case YAML_MAPPING_END_EVENT:
        return Emit(YamlEvent::kMappingEnd, nullptr, nullptr);
      default:
        break;
    }
    // libyaml gives a document's start and end only around its root node.
    return Fail(LineError(line, "unexpected event inside a document"));
  }
};

std::optional<bool> Yaml11Boolean(const YamlScalar& scalar) {
  if (scalar.type == YamlScalarType::kBool) return scalar.boolean;
  if (scalar.type != YamlScalarType::kString || !scalar.plain) return std::nullopt;
  for (std::string_view word : {"y", "Y", "yes", "Yes", "YES", "on", "On", "ON"}) {
    if (scalar.text == word) return true;
  }
  for (std::string_view word : {"n", "N", "no", "No", "NO", "off", "Off", "OFF"}) {
    if (scalar.text == word) return false;
  }
  return std::nullopt;
}

YamlReader::YamlReader(std::string_view text) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.input = text;
  Result<const LibYaml*> lib = LoadLibYaml();
  if (!lib.ok()) {
    s.failed = lib.error();
    return;
  }
  if (!(*lib)->parser_initialize(&s.parser)) AbortOutOfMemory();  // its one way to fail
  s.lib = *lib;
  s.lib->parser_set_input_string(&s.parser, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
}

YamlReader::~YamlReader() {
  if (state_->lib == nullptr) return;
  state_->ReleaseEvent();
  state_->lib->parser_delete(&state_->parser);
}

Result<YamlEvent> YamlReader::Next() {
  State& s = *state_;
  if (s.failed) return *s.failed;
  if (!s.in_document || s.root_done()) {
    return s.Fail(LineError(s.line, "no node left in the document"));
  }
  if (s.replay_pos < s.replay_end) return s.Replay();
  return s.Read();
}

Result<bool> YamlReader::NextDocument() {
  State& s = *state_;
  if (s.failed) return *s.failed;
  if (s.in_document) {  // pass over what is left of the current one
    if (!s.root_started) {
      if (auto first = Next(); !first.ok()) return first.error();
    }
    if (auto r = SkipTo(0); !r.ok()) return r.error();
    s.in_document = false;
    s.ResetDocument();
  }
  while (!s.stream_ended) {
    auto type = s.ParseEvent();
    if (!type.ok()) return type.error();
    if (*type == YAML_DOCUMENT_START_EVENT) {
      s.in_document = true;
      return true;
    }
    if (*type == YAML_STREAM_END_EVENT) s.stream_ended = true;
  }
  return false;
}

const YamlScalar& YamlReader::scalar() const { return state_->scalar; }

std::optional<size_t> YamlReader::ScalarOffset() const {
  const State& s = *state_;
  if (!s.holds_event || s.event.type != YAML_SCALAR_EVENT) return std::nullopt;  // an alias
  // libyaml's marks count characters after the byte order mark, which are bytes as long as
  // the text before is ASCII: the comparison below settles whether the place is right.
  constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
  size_t offset = s.event.start_mark.index + (s.input.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0);
  switch (s.event.data.scalar.style) {
    case YAML_PLAIN_SCALAR_STYLE:
      break;
    case YAML_SINGLE_QUOTED_SCALAR_STYLE:
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE:
      ++offset;  // past the opening quote
      break;
    default:
      return std::nullopt;  // block scalars start with their header line
  }
  const std::string_view text = s.scalar.text;
  if (offset > s.input.size() || s.input.size() - offset < text.size() ||
      s.input.compare(offset, text.size(), text) != 0) {
    return std::nullopt;
  }
  return offset;
}

int YamlReader::depth() const { return static_cast<int>(state_->frames.size()); }

int YamlReader::line() const { return state_->line; }

Result<void> YamlReader::SkipTo(int depth) {
  State& s = *state_;
  if (s.failed) return *s.failed;
  while (s.root_started && static_cast<int>(s.frames.size()) > depth) {
    if (auto e = Next(); !e.ok()) return e.error();
  }
  return Ok();
}

}  // namespace pr
