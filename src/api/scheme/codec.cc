#include "api/scheme/codec.h"

#include <fmt/format.h>

#include <algorithm>

#include "api/meta/json_fields.h"
#include "base/strings.h"

namespace pr::scheme {
namespace {

// The text's "kind" and "apiVersion", found without regard to letter case (a later
// occurrence wins, as when a record is read). Only the type header is looked at here; the
// whole document is read into the object later.
Result<meta::TypeMeta> FindTypeMeta(const JsonValue& doc) {
  meta::ReadOptions options;
  meta::ReadContext ctx(options, "TypeMeta");
  meta::TypeMeta found;
  if (doc.is_null()) return found;
  if (doc.kind != JsonValue::Kind::kObject) return ctx.CannotRead(doc, "expected an object");
  for (const auto& [key, value] : doc.members) {
    std::string* target = nullptr;
    if (EqualsIgnoringAsciiCase(key, "kind")) {
      target = &found.kind;
    } else if (EqualsIgnoringAsciiCase(key, "apiVersion")) {
      target = &found.api_version;
    } else {
      continue;
    }
    if (Result<void> r = meta::ReadString(value, ctx.Member(key), target); !r.ok())
      return r.error();
  }
  return found;
}

// Completes `gvk` from `defaults`: an empty kind, an empty group version, and an empty version
// of the same group take the default's values.
void FillFrom(const meta::GroupVersionKind& defaults, meta::GroupVersionKind& gvk) {
  if (gvk.kind.empty()) gvk.kind = defaults.kind;
  if (gvk.group.empty() && gvk.version.empty()) {
    gvk.group = defaults.group;
    gvk.version = defaults.version;
  }
  if (gvk.version.empty() && gvk.group == defaults.group) gvk.version = defaults.version;
}

}  // namespace

Result<meta::GroupVersion> ParseGroupVersion(std::string_view text) {
  if (text.empty() || text == "/") return meta::GroupVersion{};
  size_t slash = text.find('/');
  if (slash == std::string_view::npos) return meta::GroupVersion{"", std::string(text)};
  if (text.find('/', slash + 1) != std::string_view::npos) {
    return Error(fmt::format("unexpected GroupVersion string: {}", text));
  }
  return meta::GroupVersion{std::string(text.substr(0, slash)),
                            std::string(text.substr(slash + 1))};
}

Result<std::string> Encoder::Encode(meta::Object& obj) const {
  // An unregistered type fails before the header is remembered, so it is left untouched.
  if (Result<ObjectKinds> kinds = scheme_->KindsOf(obj); !kinds.ok()) return kinds.error();
  const meta::GroupVersionKind previous = obj.GroupVersionKind();

  Result<std::string> encoded = [&]() -> Result<std::string> {
    Result<VersionedObject> versioned = scheme_->SetKindForVersion(&obj, target_);
    if (!versioned.ok()) return versioned.error();
    std::string out;
    if (Result<void> r = serializer_->Write(*versioned->object, out); !r.ok()) return r.error();
    return out;
  }();

  // The caller's object gets its header back on success and failure alike; a header that did
  // not split (two slashes) comes back in the split form, with an empty apiVersion.
  obj.SetGroupVersionKind(previous);
  return encoded;
}

Result<Decoded> Decoder::Decode(std::string_view data,
                                const std::optional<meta::GroupVersionKind>& defaults,
                                meta::Object* into) const {
  Result<JsonValue> doc = serializer_->Parse(data);
  if (!doc.ok()) {
    return Error(
        fmt::format("couldn't get version/kind; json parse error: {}", doc.error().text()));
  }
  Result<meta::TypeMeta> header = FindTypeMeta(*doc);
  if (!header.ok()) {
    return Error(
        fmt::format("couldn't get version/kind; json parse error: {}", header.error().text()));
  }
  Result<meta::GroupVersion> gv = ParseGroupVersion(header->api_version);
  if (!gv.ok()) return gv.error();
  meta::GroupVersionKind gvk = gv->WithKind(header->kind);
  if (defaults) FillFrom(*defaults, gvk);

  const meta::ReadOptions options = serializer_->Options();
  std::vector<meta::GroupVersionKind> target_kinds;
  if (into != nullptr) {
    Result<ObjectKinds> kinds = scheme_->KindsOf(*into);
    if (!kinds.ok()) {
      // A type the scheme does not know is read as it is, without kind checks.
      if (Result<void> r = into->ReadJson(*doc, options); !r.ok()) return r.error();
      return Decoded{into, nullptr, gvk};
    }
    target_kinds = std::move(kinds->kinds);
    FillFrom(target_kinds.front(), gvk);
  }

  if (gvk.kind.empty()) return Error(fmt::format("Object 'Kind' is missing in '{}'", data));
  if (gvk.version.empty())
    return Error(fmt::format("Object 'apiVersion' is missing in '{}'", data));

  meta::Object* obj = nullptr;
  std::unique_ptr<meta::Object> made;
  if (std::find(target_kinds.begin(), target_kinds.end(), gvk) != target_kinds.end()) {
    obj = into;
  } else {
    Result<std::unique_ptr<meta::Object>> created = scheme_->New(gvk);
    if (!created.ok()) return created.error();
    made = std::move(*created);
    obj = made.get();
  }

  if (Result<void> r = obj->ReadJson(*doc, options); !r.ok()) return r.error();
  scheme_->Default(obj);

  if (into != nullptr) {
    if (obj == into) return Decoded{into, nullptr, gvk};
    // The text is of another kind than the target (a Status, a list): only a registered
    // conversion may fill the target.
    if (Result<void> r = scheme_->Convert(*obj, into); !r.ok()) return r.error();
    return Decoded{into, nullptr, gvk};
  }

  Result<VersionedObject> internal = scheme_->ToInternalVersion(obj);
  if (!internal.ok()) return internal.error();
  if (internal->owned) made = std::move(internal->owned);
  return Decoded{made.get(), std::move(made), gvk};
}

}  // namespace pr::scheme
