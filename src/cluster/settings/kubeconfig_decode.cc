// Mapping a parsed kubeconfig document onto its records.
#include "cluster/settings/kubeconfig_decode.h"

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "base/quote.h"

#define RETURN_IF_ERROR(expr)                   \
  do {                                          \
    if (auto result_ = (expr); !result_.ok()) { \
      return result_.error();                   \
    }                                           \
  } while (0)

namespace pr::cluster {
namespace {

using Kind = JsonValue::Kind;

Error TypeError(const std::string& where, std::string_view expected, const JsonValue& got) {
  return Error(where + ": expected " + std::string(expected) + ", got " +
               std::string(KindName(got.kind, KindWords::kYaml)));
}

std::string Member(const std::string& where, std::string_view key) {
  return where.empty() ? std::string(key) : where + "." + std::string(key);
}

// Absent and null values leave the field as it is, as for a key that is not written at all.
bool Unset(const JsonValue* v) { return v == nullptr || v->is_null(); }

Result<void> ExpectObject(const JsonValue* v, const std::string& where) {
  if (Unset(v) || v->kind == Kind::kObject) return Ok();
  return TypeError(where, "a mapping", *v);
}

Result<void> ReadString(const JsonValue& obj, std::string_view key, const std::string& where,
                        std::string& out) {
  const JsonValue* v = obj.Find(key);
  if (Unset(v)) return Ok();
  if (v->kind != Kind::kString) return TypeError(Member(where, key), "a string", *v);
  out = v->text;
  return Ok();
}

Result<void> ReadBool(const JsonValue& obj, std::string_view key, const std::string& where,
                      bool& out) {
  const JsonValue* v = obj.Find(key);
  if (Unset(v)) return Ok();
  if (v->kind != Kind::kBool) return TypeError(Member(where, key), "a boolean", *v);
  out = v->boolean;
  return Ok();
}

Result<void> ReadBytes(const JsonValue& obj, std::string_view key, const std::string& where,
                       std::string& out) {
  std::string text;
  RETURN_IF_ERROR(ReadString(obj, key, where, text));
  auto decoded = Base64Decode(text);
  if (!decoded.ok()) return Error(Member(where, key) + ": " + decoded.error().text());
  out = std::move(*decoded);
  return Ok();
}

Result<void> ReadStringList(const JsonValue* v, const std::string& where,
                            std::vector<std::string>& out) {
  if (Unset(v)) return Ok();
  if (v->kind != Kind::kArray) return TypeError(where, "a list", *v);
  out.clear();
  for (size_t i = 0; i < v->items.size(); ++i) {
    const JsonValue& item = v->items[i];
    if (item.is_null()) {
      out.emplace_back();
      continue;
    }
    if (item.kind != Kind::kString) {
      return TypeError(where + "[" + std::to_string(i) + "]", "a string", item);
    }
    out.push_back(item.text);
  }
  return Ok();
}

// Walks a list of mappings, calling `read(item, where)` for each; null items read as empty.
template <class Fn>
Result<void> ForEachItem(const JsonValue* v, const std::string& where, Fn read) {
  if (Unset(v)) return Ok();
  if (v->kind != Kind::kArray) return TypeError(where, "a list", *v);
  static const JsonValue kEmpty = JsonValue::Object();
  for (size_t i = 0; i < v->items.size(); ++i) {
    const JsonValue& item = v->items[i];
    std::string item_where = where + "[" + std::to_string(i) + "]";
    RETURN_IF_ERROR(ExpectObject(&item, item_where));
    RETURN_IF_ERROR(read(item.is_null() ? kEmpty : item, item_where));
  }
  return Ok();
}

// The mapping under `key`, or an empty one when it is absent or null.
Result<const JsonValue*> ObjectMember(const JsonValue& obj, std::string_view key,
                                      const std::string& where) {
  static const JsonValue kEmpty = JsonValue::Object();
  const JsonValue* v = obj.Find(key);
  RETURN_IF_ERROR(ExpectObject(v, Member(where, key)));
  return Unset(v) ? &kEmpty : v;
}

Result<void> ReadExtensions(const JsonValue& obj, const std::string& where,
                            std::vector<NamedExtension>& out) {
  return ForEachItem(obj.Find("extensions"), Member(where, "extensions"),
                     [&](const JsonValue& item, const std::string& w) -> Result<void> {
                       NamedExtension ext;
                       RETURN_IF_ERROR(ReadString(item, "name", w, ext.name));
                       if (const JsonValue* e = item.Find("extension")) ext.extension = *e;
                       out.push_back(std::move(ext));
                       return Ok();
                     });
}

Result<void> ReadCluster(const JsonValue& c, const std::string& w, KubeconfigCluster& out) {
  RETURN_IF_ERROR(ReadString(c, "server", w, out.server));
  RETURN_IF_ERROR(ReadString(c, "tls-server-name", w, out.tls_server_name));
  RETURN_IF_ERROR(ReadBool(c, "insecure-skip-tls-verify", w, out.insecure_skip_tls_verify));
  RETURN_IF_ERROR(ReadString(c, "certificate-authority", w, out.certificate_authority));
  RETURN_IF_ERROR(ReadBytes(c, "certificate-authority-data", w, out.certificate_authority_data));
  RETURN_IF_ERROR(ReadString(c, "proxy-url", w, out.proxy_url));
  RETURN_IF_ERROR(ReadBool(c, "disable-compression", w, out.disable_compression));
  return ReadExtensions(c, w, out.extensions);
}

Result<void> ReadExec(const JsonValue& e, const std::string& w, ExecProvider& out) {
  RETURN_IF_ERROR(ReadString(e, "command", w, out.command));
  RETURN_IF_ERROR(ReadStringList(e.Find("args"), Member(w, "args"), out.args));
  RETURN_IF_ERROR(ForEachItem(e.Find("env"), Member(w, "env"),
                              [&](const JsonValue& item, const std::string& iw) -> Result<void> {
                                ExecEnvVar var;
                                RETURN_IF_ERROR(ReadString(item, "name", iw, var.name));
                                RETURN_IF_ERROR(ReadString(item, "value", iw, var.value));
                                out.env.push_back(std::move(var));
                                return Ok();
                              }));
  RETURN_IF_ERROR(ReadString(e, "apiVersion", w, out.api_version));
  RETURN_IF_ERROR(ReadString(e, "installHint", w, out.install_hint));
  RETURN_IF_ERROR(ReadBool(e, "provideClusterInfo", w, out.provide_cluster_info));
  RETURN_IF_ERROR(ReadString(e, "interactiveMode", w, out.interactive_mode));
  if (out.interactive_mode.empty() &&
      (out.api_version == "client.authentication.k8s.io/v1beta1" ||
       out.api_version == "client.authentication.k8s.io/v1alpha1")) {
    out.interactive_mode = "IfAvailable";  // the mode these versions had before it was a field
  }
  return Ok();
}

Result<void> ReadAuthProvider(const JsonValue& a, const std::string& w, AuthProvider& out) {
  RETURN_IF_ERROR(ReadString(a, "name", w, out.name));
  auto config = ObjectMember(a, "config", w);
  if (!config.ok()) return config.error();
  for (const auto& [key, value] : (*config)->members) {
    if (value.is_null()) {
      out.config[key] = "";
    } else if (value.kind != Kind::kString) {
      return TypeError(Member(w, "config") + "." + key, "a string", value);
    } else {
      out.config[key] = value.text;
    }
  }
  return Ok();
}

Result<void> ReadUser(const JsonValue& u, const std::string& w, KubeconfigUser& out) {
  RETURN_IF_ERROR(ReadString(u, "client-certificate", w, out.client_certificate));
  RETURN_IF_ERROR(ReadBytes(u, "client-certificate-data", w, out.client_certificate_data));
  RETURN_IF_ERROR(ReadString(u, "client-key", w, out.client_key));
  RETURN_IF_ERROR(ReadBytes(u, "client-key-data", w, out.client_key_data));
  RETURN_IF_ERROR(ReadString(u, "token", w, out.token));
  RETURN_IF_ERROR(ReadString(u, "tokenFile", w, out.token_file));
  RETURN_IF_ERROR(ReadString(u, "as", w, out.impersonate));
  RETURN_IF_ERROR(ReadString(u, "as-uid", w, out.impersonate_uid));
  RETURN_IF_ERROR(
      ReadStringList(u.Find("as-groups"), Member(w, "as-groups"), out.impersonate_groups));
  auto extra = ObjectMember(u, "as-user-extra", w);
  if (!extra.ok()) return extra.error();
  for (const auto& [key, values] : (*extra)->members) {
    std::vector<std::string> list;
    RETURN_IF_ERROR(ReadStringList(&values, Member(w, "as-user-extra") + "." + key, list));
    out.impersonate_user_extra[key] = std::move(list);
  }
  RETURN_IF_ERROR(ReadString(u, "username", w, out.username));
  RETURN_IF_ERROR(ReadString(u, "password", w, out.password));
  if (const JsonValue* a = u.Find("auth-provider"); !Unset(a)) {
    RETURN_IF_ERROR(ExpectObject(a, Member(w, "auth-provider")));
    RETURN_IF_ERROR(ReadAuthProvider(*a, Member(w, "auth-provider"), out.auth_provider.emplace()));
  }
  if (const JsonValue* e = u.Find("exec"); !Unset(e)) {
    RETURN_IF_ERROR(ExpectObject(e, Member(w, "exec")));
    RETURN_IF_ERROR(ReadExec(*e, Member(w, "exec"), out.exec.emplace()));
  }
  return ReadExtensions(u, w, out.extensions);
}

Result<void> ReadContext(const JsonValue& c, const std::string& w, KubeconfigContext& out) {
  RETURN_IF_ERROR(ReadString(c, "cluster", w, out.cluster));
  RETURN_IF_ERROR(ReadString(c, "user", w, out.user));
  RETURN_IF_ERROR(ReadString(c, "namespace", w, out.namespace_name));
  return ReadExtensions(c, w, out.extensions);
}

// Reads a list of named entries: `name` and the entry under `entry_key`.
template <class T, class ReadFn>
Result<void> ReadNamedList(const JsonValue& doc, std::string_view list_key,
                           std::string_view entry_key, ReadFn read, std::vector<Named<T>>& out) {
  return ForEachItem(doc.Find(list_key), std::string(list_key),
                     [&](const JsonValue& item, const std::string& w) -> Result<void> {
                       Named<T> named;
                       RETURN_IF_ERROR(ReadString(item, "name", w, named.name));
                       auto entry = ObjectMember(item, entry_key, w);
                       if (!entry.ok()) return entry.error();
                       RETURN_IF_ERROR(read(**entry, Member(w, entry_key), named.entry));
                       out.push_back(std::move(named));
                       return Ok();
                     });
}

template <class List>
Result<void> CheckUnique(const List& items, const std::string& what) {
  std::set<std::string> seen;
  for (const auto& item : items) {
    if (!seen.insert(item.name).second) {
      return Error("duplicate name " + Quote(item.name) + " in " + what);
    }
  }
  return Ok();
}

Result<void> CheckNames(const Kubeconfig& config) {
  RETURN_IF_ERROR(CheckUnique(config.clusters, "clusters"));
  for (const auto& c : config.clusters) {
    RETURN_IF_ERROR(CheckUnique(c.entry.extensions, "the extensions of cluster " + Quote(c.name)));
  }
  RETURN_IF_ERROR(CheckUnique(config.users, "users"));
  for (const auto& u : config.users) {
    RETURN_IF_ERROR(CheckUnique(u.entry.extensions, "the extensions of user " + Quote(u.name)));
  }
  RETURN_IF_ERROR(CheckUnique(config.contexts, "contexts"));
  for (const auto& c : config.contexts) {
    RETURN_IF_ERROR(CheckUnique(c.entry.extensions, "the extensions of context " + Quote(c.name)));
  }
  RETURN_IF_ERROR(CheckUnique(config.extensions, "extensions"));
  return CheckUnique(config.preference_extensions, "preferences.extensions");
}

}  // namespace

Result<Kubeconfig> DecodeKubeconfig(const JsonValue& document) {
  Kubeconfig config;
  config.api_version = "v1";
  config.kind = "Config";
  if (document.is_null()) return config;
  if (document.kind != Kind::kObject) {
    return Error("expected a mapping at the top level, got " +
                 std::string(KindName(document.kind, KindWords::kYaml)));
  }
  // Version and kind come first: a document of another kind is refused as such, not for
  // whatever field of it happens not to fit.
  RETURN_IF_ERROR(ReadString(document, "apiVersion", "", config.api_version));
  RETURN_IF_ERROR(ReadString(document, "kind", "", config.kind));
  if (config.api_version != "v1") {
    return Error("unsupported apiVersion " + Quote(config.api_version) + ", only \"v1\" is known");
  }
  if (config.kind != "Config") {
    return Error("unsupported kind " + Quote(config.kind) + ", only \"Config\" is known");
  }
  auto preferences = ObjectMember(document, "preferences", "");
  if (!preferences.ok()) return preferences.error();
  bool colors = false;
  RETURN_IF_ERROR(ReadBool(**preferences, "colors", "preferences", colors));
  RETURN_IF_ERROR(ReadExtensions(**preferences, "preferences", config.preference_extensions));
  RETURN_IF_ERROR(ReadNamedList(document, "clusters", "cluster", ReadCluster, config.clusters));
  RETURN_IF_ERROR(ReadNamedList(document, "users", "user", ReadUser, config.users));
  RETURN_IF_ERROR(ReadNamedList(document, "contexts", "context", ReadContext, config.contexts));
  RETURN_IF_ERROR(ReadString(document, "current-context", "", config.current_context));
  RETURN_IF_ERROR(ReadExtensions(document, "", config.extensions));
  RETURN_IF_ERROR(CheckNames(config));
  return config;
}

}  // namespace pr::cluster
