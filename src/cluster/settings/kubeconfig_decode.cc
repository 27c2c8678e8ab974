// Mapping the events of a kubeconfig document straight onto its records. No tree of the
// document is built: memory follows the records, and "-data" values are decoded from the
// parser's own buffer.
//
// Every reader below takes one node whose first event has just been read. A key written twice
// counts with its last value, as if the first were not there: each value replaces the field.
#include "cluster/settings/kubeconfig_decode.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "base/quote.h"
#include "base/yaml.h"

#define RETURN_IF_ERROR(expr)                   \
  do {                                          \
    if (auto result_ = (expr); !result_.ok()) { \
      return result_.error();                   \
    }                                           \
  } while (0)

namespace pr::cluster {
namespace {

// Where a value stands, e.g. clusters[0].cluster.server; rendered only for an error.
struct Place {
  static constexpr size_t kNoIndex = static_cast<size_t>(-1);
  const Place* parent = nullptr;
  std::string_view key;  // a member's key (empty for an item and for the top level)
  size_t index = kNoIndex;

  std::string Text() const {
    if (parent == nullptr) return std::string(key);
    std::string text = parent->Text();
    if (index != kNoIndex) return text + "[" + std::to_string(index) + "]";
    return text.empty() ? std::string(key) : text + "." + std::string(key);
  }
};

// A "-data" value that is only checked while the document is read: where its base64 text
// stands in the document, and the field it goes to if its entry is selected.
struct DeferredData {
  const void* list;    // the list of the entry
  std::string* field;  // entries live in deques, which never move them
  size_t offset, size;
};

class Decoder {
 public:
  Decoder(YamlReader& reader, KeepData keep) : reader_(reader), keep_(keep) {}

  YamlReader& reader() { return reader_; }

  Result<YamlEvent> Next() { return reader_.Next(); }

  Error TypeError(const Place& at, std::string_view expected, YamlEvent got) const {
    std::string prefix = at.Text();
    return Error((prefix.empty() ? "" : prefix + ": ") + "expected " + std::string(expected) +
                 ", got " + KindName(got));
  }

  // Passes over the rest of a node the record does not keep.
  Result<void> Skip(YamlEvent first) {
    if (first != YamlEvent::kMappingStart && first != YamlEvent::kSequenceStart) return Ok();
    return reader_.SkipTo(reader_.depth() - 1);
  }

  bool IsNull(YamlEvent e) const {
    return e == YamlEvent::kScalar && reader_.scalar().type == YamlScalarType::kNull;
  }

  // Null reads as the empty text, like a key that is not there.
  Result<void> String(YamlEvent e, const Place& at, std::string& out) {
    if (IsNull(e)) {
      out.clear();
      return Ok();
    }
    if (e != YamlEvent::kScalar || reader_.scalar().type != YamlScalarType::kString) {
      return TypeError(at, "a string", e);
    }
    out.assign(reader_.scalar().text);
    return Ok();
  }

  // Booleans also in the YAML 1.1 words (yes, off, ...) that older readers of these files took.
  Result<void> Bool(YamlEvent e, const Place& at, bool& out) {
    if (IsNull(e)) {
      out = false;
      return Ok();
    }
    std::optional<bool> value;
    if (e == YamlEvent::kScalar) value = Yaml11Boolean(reader_.scalar());
    if (!value) return TypeError(at, "a boolean", e);
    out = *value;
    return Ok();
  }

  // A base64 text, decoded. With KeepData::kSelected, a text that stands in the document as it
  // is gets decoded only to check it: the field stays empty and its place is noted, so that it
  // is decoded again once its entry turns out to be selected.
  Result<void> Bytes(YamlEvent e, const Place& at, std::string& out) {
    ForgetDeferred(out);  // a key written twice counts with its last value
    if (IsNull(e)) {
      out.clear();
      return Ok();
    }
    if (e != YamlEvent::kScalar || reader_.scalar().type != YamlScalarType::kString) {
      return TypeError(at, "a string", e);
    }
    const std::string_view text = reader_.scalar().text;
    Result<std::string> decoded = Base64Decode(text);
    if (!decoded.ok()) return Error(at.Text() + ": " + decoded.error().text());
    if (keep_ == KeepData::kSelected) {
      if (std::optional<size_t> offset = reader_.ScalarOffset()) {
        out.clear();
        deferred_.push_back({list_, &out, *offset, text.size()});
        return Ok();
      }
    }
    out = std::move(*decoded);
    return Ok();
  }

  // Bookkeeping of the deferred values, called by the list reader: an entry of `list` is
  // begun (again, when its key is repeated: what it noted is gone with it), or the whole list
  // is read again.
  void BeginEntry(const void* list) {
    list_ = list;
    deferred_.resize(entry_begin_);
  }
  void EndEntry() { entry_begin_ = deferred_.size(); }
  void ClearList(const void* list) {
    std::erase_if(deferred_, [list](const DeferredData& d) { return d.list == list; });
    entry_begin_ = deferred_.size();
  }

  const std::vector<DeferredData>& deferred() const { return deferred_; }

  // A mapping (null reads as an empty one): `member(place, value)` is called for each member
  // with the first event of its value and must read that value.
  template <class Fn>
  Result<void> Mapping(YamlEvent e, const Place& at, Fn member) {
    if (IsNull(e)) return Ok();
    if (e != YamlEvent::kMappingStart) return TypeError(at, "a mapping", e);
    std::string key;  // the scalar's text lives only until the next event
    for (;;) {
      Result<YamlEvent> k = Next();
      if (!k.ok()) return k.error();
      if (*k == YamlEvent::kMappingEnd) return Ok();
      key.assign(reader_.scalar().text);
      Result<YamlEvent> value = Next();
      if (!value.ok()) return value.error();
      RETURN_IF_ERROR(member(Place{&at, key}, *value));
    }
  }

  // A list (null reads as an empty one): `item(place, first)` is called for each item.
  template <class Fn>
  Result<void> List(YamlEvent e, const Place& at, Fn item) {
    if (IsNull(e)) return Ok();
    if (e != YamlEvent::kSequenceStart) return TypeError(at, "a list", e);
    for (size_t i = 0;; ++i) {
      Result<YamlEvent> first = Next();
      if (!first.ok()) return first.error();
      if (*first == YamlEvent::kSequenceEnd) return Ok();
      RETURN_IF_ERROR(item(Place{&at, {}, i}, *first));
    }
  }

  // A list of texts; null items read as empty texts.
  Result<void> StringList(YamlEvent e, const Place& at, std::vector<std::string>& out) {
    out.clear();
    return List(e, at, [&](const Place& item, YamlEvent first) -> Result<void> {
      return String(first, item, out.emplace_back());
    });
  }

 private:
  // The kind of the node whose first event is `e`, in the words of the other readers' errors.
  std::string KindName(YamlEvent e) const {
    JsonValue::Kind kind = JsonValue::Kind::kString;
    if (e == YamlEvent::kMappingStart) kind = JsonValue::Kind::kObject;
    if (e == YamlEvent::kSequenceStart) kind = JsonValue::Kind::kArray;
    if (e == YamlEvent::kScalar) {
      switch (reader_.scalar().type) {
        case YamlScalarType::kNull:
          kind = JsonValue::Kind::kNull;
          break;
        case YamlScalarType::kBool:
          kind = JsonValue::Kind::kBool;
          break;
        case YamlScalarType::kNumber:
        case YamlScalarType::kNonFinite:
          kind = JsonValue::Kind::kNumber;
          break;
        case YamlScalarType::kString:
          break;
      }
    }
    return std::string(pr::KindName(kind, KindWords::kYaml));
  }

  // The current entry's deferred values are the last ones, from entry_begin_ on.
  void ForgetDeferred(const std::string& field) {
    auto entry = deferred_.begin() + static_cast<std::ptrdiff_t>(entry_begin_);
    auto it = std::find_if(entry, deferred_.end(),
                           [&field](const DeferredData& d) { return d.field == &field; });
    if (it != deferred_.end()) deferred_.erase(it);
  }

  YamlReader& reader_;
  const KeepData keep_;
  std::vector<DeferredData> deferred_;
  size_t entry_begin_ = 0;
  const void* list_ = nullptr;
};

Result<void> ReadExtensions(Decoder& d, YamlEvent e, const Place& at,
                            std::vector<NamedExtension>& out) {
  out.clear();
  return d.List(e, at, [&](const Place& item, YamlEvent first) -> Result<void> {
    NamedExtension& ext = out.emplace_back();
    return d.Mapping(first, item, [&](const Place& m, YamlEvent v) -> Result<void> {
      if (m.key == "name") return d.String(v, m, ext.name);
      if (m.key == "extension") {
        Result<JsonValue> value = ReadYamlValue(d.reader(), v);
        if (!value.ok()) return value.error();
        ext.extension = std::move(*value);
        return Ok();
      }
      return d.Skip(v);
    });
  });
}

Result<void> ReadCluster(Decoder& d, YamlEvent e, const Place& at, KubeconfigCluster& out) {
  return d.Mapping(e, at, [&](const Place& m, YamlEvent v) -> Result<void> {
    if (m.key == "server") return d.String(v, m, out.server);
    if (m.key == "tls-server-name") return d.String(v, m, out.tls_server_name);
    if (m.key == "insecure-skip-tls-verify") return d.Bool(v, m, out.insecure_skip_tls_verify);
    if (m.key == "certificate-authority") return d.String(v, m, out.certificate_authority);
    if (m.key == "certificate-authority-data") {
      return d.Bytes(v, m, out.certificate_authority_data);
    }
    if (m.key == "proxy-url") return d.String(v, m, out.proxy_url);
    if (m.key == "disable-compression") return d.Bool(v, m, out.disable_compression);
    if (m.key == "extensions") return ReadExtensions(d, v, m, out.extensions);
    return d.Skip(v);
  });
}

Result<void> ReadExec(Decoder& d, YamlEvent e, const Place& at, ExecProvider& out) {
  RETURN_IF_ERROR(d.Mapping(e, at, [&](const Place& m, YamlEvent v) -> Result<void> {
    if (m.key == "command") return d.String(v, m, out.command);
    if (m.key == "args") return d.StringList(v, m, out.args);
    if (m.key == "env") {
      out.env.clear();
      return d.List(v, m, [&](const Place& item, YamlEvent first) -> Result<void> {
        ExecEnvVar& var = out.env.emplace_back();
        return d.Mapping(first, item, [&](const Place& f, YamlEvent fv) -> Result<void> {
          if (f.key == "name") return d.String(fv, f, var.name);
          if (f.key == "value") return d.String(fv, f, var.value);
          return d.Skip(fv);
        });
      });
    }
    if (m.key == "apiVersion") return d.String(v, m, out.api_version);
    if (m.key == "installHint") return d.String(v, m, out.install_hint);
    if (m.key == "provideClusterInfo") return d.Bool(v, m, out.provide_cluster_info);
    if (m.key == "interactiveMode") return d.String(v, m, out.interactive_mode);
    return d.Skip(v);
  }));
  if (out.interactive_mode.empty() &&
      (out.api_version == "client.authentication.k8s.io/v1beta1" ||
       out.api_version == "client.authentication.k8s.io/v1alpha1")) {
    out.interactive_mode = "IfAvailable";  // the mode these versions had before it was a field
  }
  return Ok();
}

Result<void> ReadAuthProvider(Decoder& d, YamlEvent e, const Place& at, AuthProvider& out) {
  return d.Mapping(e, at, [&](const Place& m, YamlEvent v) -> Result<void> {
    if (m.key == "name") return d.String(v, m, out.name);
    if (m.key == "config") {
      out.config.clear();
      return d.Mapping(v, m, [&](const Place& entry, YamlEvent ev) -> Result<void> {
        return d.String(ev, entry, out.config[std::string(entry.key)]);
      });
    }
    return d.Skip(v);
  });
}

Result<void> ReadUser(Decoder& d, YamlEvent e, const Place& at, KubeconfigUser& out) {
  return d.Mapping(e, at, [&](const Place& m, YamlEvent v) -> Result<void> {
    if (m.key == "client-certificate") return d.String(v, m, out.client_certificate);
    if (m.key == "client-certificate-data") return d.Bytes(v, m, out.client_certificate_data);
    if (m.key == "client-key") return d.String(v, m, out.client_key);
    if (m.key == "client-key-data") return d.Bytes(v, m, out.client_key_data);
    if (m.key == "token") return d.String(v, m, out.token);
    if (m.key == "tokenFile") return d.String(v, m, out.token_file);
    if (m.key == "as") return d.String(v, m, out.impersonate);
    if (m.key == "as-uid") return d.String(v, m, out.impersonate_uid);
    if (m.key == "as-groups") return d.StringList(v, m, out.impersonate_groups);
    if (m.key == "as-user-extra") {
      out.impersonate_user_extra.clear();
      return d.Mapping(v, m, [&](const Place& entry, YamlEvent ev) -> Result<void> {
        return d.StringList(ev, entry, out.impersonate_user_extra[std::string(entry.key)]);
      });
    }
    if (m.key == "username") return d.String(v, m, out.username);
    if (m.key == "password") return d.String(v, m, out.password);
    if (m.key == "auth-provider") {
      out.auth_provider.reset();
      if (d.IsNull(v)) return Ok();
      return ReadAuthProvider(d, v, m, out.auth_provider.emplace());
    }
    if (m.key == "exec") {
      out.exec.reset();
      if (d.IsNull(v)) return Ok();
      return ReadExec(d, v, m, out.exec.emplace());
    }
    if (m.key == "extensions") return ReadExtensions(d, v, m, out.extensions);
    return d.Skip(v);
  });
}

Result<void> ReadContext(Decoder& d, YamlEvent e, const Place& at, KubeconfigContext& out) {
  return d.Mapping(e, at, [&](const Place& m, YamlEvent v) -> Result<void> {
    if (m.key == "cluster") return d.String(v, m, out.cluster);
    if (m.key == "user") return d.String(v, m, out.user);
    if (m.key == "namespace") return d.String(v, m, out.namespace_name);
    if (m.key == "extensions") return ReadExtensions(d, v, m, out.extensions);
    return d.Skip(v);
  });
}

// A list of named entries: `name` and the entry under `entry_key`; null items read as empty.
template <class T, class ReadFn>
Result<void> ReadNamedList(Decoder& d, YamlEvent e, const Place& at, std::string_view entry_key,
                           ReadFn read, std::deque<Named<T>>& out) {
  out.clear();
  d.ClearList(&out);
  return d.List(e, at, [&](const Place& item, YamlEvent first) -> Result<void> {
    Named<T>& named = out.emplace_back();
    RETURN_IF_ERROR(d.Mapping(first, item, [&](const Place& m, YamlEvent v) -> Result<void> {
      if (m.key == "name") return d.String(v, m, named.name);
      if (m.key == entry_key) {
        named.entry = T{};
        d.BeginEntry(&out);
        return read(d, v, m, named.entry);
      }
      return d.Skip(v);
    }));
    d.EndEntry();
    return Ok();
  });
}

Result<void> ReadPreferences(Decoder& d, YamlEvent e, const Place& at, Kubeconfig& config) {
  return d.Mapping(e, at, [&](const Place& m, YamlEvent v) -> Result<void> {
    bool colors = false;  // type-checked, not kept
    if (m.key == "colors") return d.Bool(v, m, colors);
    if (m.key == "extensions") return ReadExtensions(d, v, m, config.preference_extensions);
    return d.Skip(v);
  });
}

// One member of the document other than apiVersion and kind.
Result<void> ReadMember(Decoder& d, const Place& m, YamlEvent v, Kubeconfig& config) {
  if (m.key == "preferences") return ReadPreferences(d, v, m, config);
  if (m.key == "clusters") {
    return ReadNamedList<KubeconfigCluster>(d, v, m, "cluster", ReadCluster, config.clusters);
  }
  if (m.key == "users")
    return ReadNamedList<KubeconfigUser>(d, v, m, "user", ReadUser, config.users);
  if (m.key == "contexts") {
    return ReadNamedList<KubeconfigContext>(d, v, m, "context", ReadContext, config.contexts);
  }
  if (m.key == "current-context") return d.String(v, m, config.current_context);
  if (m.key == "extensions") return ReadExtensions(d, v, m, config.extensions);
  return d.Skip(v);
}

// Refuses the first name of `items` that an earlier item already has; `what()` names the list.
// Sorted views rather than a set: lists of many thousand entries cost little memory here.
template <class List, class What>
Result<void> CheckUnique(const List& items, What what) {
  if (items.size() < 2) return Ok();
  std::vector<std::pair<std::string_view, size_t>> names;
  names.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) names.emplace_back(items[i].name, i);
  std::sort(names.begin(), names.end());
  size_t repeat = items.size();
  for (size_t i = 1; i < names.size(); ++i) {
    if (names[i].first == names[i - 1].first) repeat = std::min(repeat, names[i].second);
  }
  if (repeat == items.size()) return Ok();
  return Error("duplicate name " + Quote(items[repeat].name) + " in " + what());
}

template <class List>
Result<void> CheckUnique(const List& items, const char* what) {
  return CheckUnique(items, [what] { return std::string(what); });
}

template <class Entries>
Result<void> CheckExtensions(const Entries& entries, const char* kind) {
  for (const auto& e : entries) {
    RETURN_IF_ERROR(CheckUnique(e.entry.extensions, [&] {
      return "the extensions of " + std::string(kind) + " " + Quote(e.name);
    }));
  }
  return Ok();
}

Result<void> CheckNames(const Kubeconfig& config) {
  RETURN_IF_ERROR(CheckUnique(config.clusters, "clusters"));
  RETURN_IF_ERROR(CheckExtensions(config.clusters, "cluster"));
  RETURN_IF_ERROR(CheckUnique(config.users, "users"));
  RETURN_IF_ERROR(CheckExtensions(config.users, "user"));
  RETURN_IF_ERROR(CheckUnique(config.contexts, "contexts"));
  RETURN_IF_ERROR(CheckExtensions(config.contexts, "context"));
  RETURN_IF_ERROR(CheckUnique(config.extensions, "extensions"));
  return CheckUnique(config.preference_extensions, "preferences.extensions");
}

// The first problem of a document, by rank: a YAML error anywhere in the document wins, then
// a wrong type of apiVersion or kind, then their values (a document of another kind is refused
// as such, not for whatever field of it does not fit), then the first problem elsewhere.
struct Problems {
  std::optional<Error> version, kind, other;
};

// Drops the "-data" values of the entries that are not selected, and decodes the deferred
// ones of the selected entries from `text` again.
void KeepSelectedData(std::string_view text, const std::vector<DeferredData>& deferred,
                      Kubeconfig& config) {
  const SelectedEntries selected = FindSelectedEntries(config);
  auto drop = [](std::string& data) { std::string().swap(data); };  // and its memory
  for (auto& c : config.clusters) {
    if (&c != selected.cluster) drop(c.entry.certificate_authority_data);
  }
  for (auto& u : config.users) {
    if (&u == selected.user) continue;
    drop(u.entry.client_certificate_data);
    drop(u.entry.client_key_data);
  }
  const std::string* kept[] = {
      selected.cluster ? &selected.cluster->entry.certificate_authority_data : nullptr,
      selected.user ? &selected.user->entry.client_certificate_data : nullptr,
      selected.user ? &selected.user->entry.client_key_data : nullptr,
  };
  for (const DeferredData& d : deferred) {
    if (std::find(std::begin(kept), std::end(kept), d.field) == std::end(kept)) continue;
    // The same text decoded without error when it was read.
    *d.field = Base64Decode(text.substr(d.offset, d.size)).value();
  }
}

Result<Kubeconfig> DecodeDocument(std::string_view text, KeepData keep, YamlReader& reader,
                                  YamlEvent root) {
  Kubeconfig config;
  config.api_version = "v1";
  config.kind = "Config";
  Decoder d(reader, keep);
  if (d.IsNull(root)) return config;
  const Place top;
  Problems problems;
  if (root != YamlEvent::kMappingStart) {
    // Only a syntax error further on would count more.
    Error wrong = d.TypeError(top, "a mapping at the top level", root);
    if (auto r = reader.SkipTo(0); !r.ok()) return r.error();
    return wrong;
  }
  RETURN_IF_ERROR(d.Mapping(root, top, [&](const Place& m, YamlEvent v) -> Result<void> {
    Result<void> read = Ok();
    if (m.key == "apiVersion") {
      problems.version.reset();
      read = d.String(v, m, config.api_version);
      if (!read.ok()) problems.version = read.error();
    } else if (m.key == "kind") {
      problems.kind.reset();
      read = d.String(v, m, config.kind);
      if (!read.ok()) problems.kind = read.error();
    } else if (!problems.other) {
      read = ReadMember(d, m, v, config);
      if (!read.ok()) problems.other = read.error();
    }
    // After a problem, on to the next member (past one problem, the rest is only checked for
    // YAML errors); errors of the reader itself stay and end here.
    return reader.SkipTo(1);
  }));
  if (problems.version) return *problems.version;
  if (problems.kind) return *problems.kind;
  // An empty version or kind is as good as a missing one; generated files carry kind: "".
  if (config.api_version.empty()) config.api_version = "v1";
  if (config.kind.empty()) config.kind = "Config";
  if (config.api_version != "v1") {
    return Error("unsupported apiVersion " + Quote(config.api_version) + ", only \"v1\" is known");
  }
  if (config.kind != "Config") {
    return Error("unsupported kind " + Quote(config.kind) + ", only \"Config\" is known");
  }
  if (problems.other) return *problems.other;
  RETURN_IF_ERROR(CheckNames(config));
  if (keep == KeepData::kSelected) KeepSelectedData(text, d.deferred(), config);
  return config;
}

}  // namespace

Result<Kubeconfig> DecodeKubeconfig(std::string_view text, KeepData keep) {
  YamlReader reader(text);
  Result<bool> found = reader.NextDocument();
  if (!found.ok()) return found.error();
  if (!*found) {
    Kubeconfig config;
    config.api_version = "v1";
    config.kind = "Config";
    return config;
  }
  Result<YamlEvent> root = reader.Next();
  if (!root.ok()) return root.error();
  return DecodeDocument(text, keep, reader, *root);
}

}  // namespace pr::cluster
