/*
 * Fills the maps between kinds and record types and answers lookups from them: an object's dynamic
 * type gives its kinds, and a kind gives a factory for new objects. Registration conflicts end the
 * process, while failed lookups come back as errors that name the type or kind and the scheme.
 * SetKindForVersion and ToInternalVersion share ToKindOf, which ties the parts together: it looks
 * up the object's kinds, chooses one for the target, and either marks the object in place or goes
 * through New and Convert. Stored functions take untyped pointers, so each call must pass the
 * types its map key names.
 */
#include "api/scheme/scheme.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "base/panic.h"
#include "base/quote.h"

namespace pr::scheme {
namespace {

std::string Demangle(const char* mangled) {
  int status = 0;
  // With no buffer passed in, the demangler allocates the result with malloc, so it is copied into
  // a string and released with free. On failure the mangled name is returned, which leaves a
  // message with some name for the type.
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  if (status != 0 || demangled == nullptr) return mangled;
  std::string name(demangled);
  std::free(demangled);
  return name;
}

}  // namespace

}  // namespace pr::scheme

// The bounds of the section that PR_RECORD_TYPE_NAMES fills, set by the linker: the arrays one
// after the other, without gaps (see RecordTypeName), so one array of entries.
extern "C" const pr::scheme::RecordTypeName __start_pr_record_type_names[];
extern "C" const pr::scheme::RecordTypeName __stop_pr_record_type_names[];

namespace pr::scheme {

std::string NotedTypeName(std::type_index type) {
  for (const RecordTypeName* entry = __start_pr_record_type_names;
       entry != __stop_pr_record_type_names; ++entry) {
    // Compared as type_index, not by pointer, because one type can have more than one type_info
    // object when shared libraries are involved.
    if (type == std::type_index(*entry->type)) {
      return std::string(entry->package_path) + "." + std::string(entry->type_name);
    }
  }
  return Demangle(type.name());
}

Scheme::Scheme(std::string name) : name_(std::move(name)) {}

// Updates both directions together, so a kind listed for a type in type_to_gvks_ is also mapped to
// that type in gvk_to_type_. ToKindOf relies on this when it picks a kind from the list.
void Scheme::AddKnownType(const meta::GroupVersionKind& gvk, const TypeRecord& record) {
  if (gvk.version.empty()) {
    Panic(fmt::format("version is required on all types: {} {}", gvk.String(), record.name));
  }
  NoteTypeName(record.type, record.name);
  // emplace leaves an existing entry alone, so on a conflict it->second still holds the earlier
  // record and gives the message its old name.
  auto [it, inserted] = gvk_to_type_.emplace(gvk, record);
  if (!inserted && it->second.type != record.type) {
    Panic(fmt::format("Double registration of different types for {}: old={}, new={} in scheme {}",
                      gvk.String(), it->second.name, record.name, Quote(name_)));
  }
  std::vector<meta::GroupVersionKind>& kinds = type_to_gvks_[record.type];
  // A repeated pair stops here, so a function added later for the pair (T, T) is not overwritten
  // by the self-conversion. Registering T under a further kind does store the self-conversion
  // again.
  if (std::find(kinds.begin(), kinds.end(), gvk) != kinds.end()) return;
  kinds.push_back(gvk);
  if (record.self_conversion) {
    conversions_[{record.type, record.type}] = record.self_conversion;
  }
}

// Going through AddKnownType first gives the type at least one entry in its list of kinds, which
// ToKindOf needs when it takes the front one. The unversioned map is keyed by the bare kind name,
// so two types named Widget clash here even when one is registered under v1 and the other under
// v2.
void Scheme::AddUnversionedType(const meta::GroupVersionKind& gvk, const TypeRecord& record) {
  AddKnownType(gvk, record);
  auto it = unversioned_kinds_.find(gvk.kind);
  if (it != unversioned_kinds_.end() && it->second.type != record.type) {
    Panic(fmt::format(
        "{} has already been registered as unversioned kind {} - kind name must be unique in "
        "scheme {}",
        record.name, Quote(gvk.kind), Quote(name_)));
  }
  unversioned_types_.insert_or_assign(record.type, gvk);
  // insert_or_assign is needed because a TypeRecord has no default value: std::type_index cannot
  // be default constructed, so operator[] would not compile.
  unversioned_kinds_.insert_or_assign(gvk.kind, record);
}

void Scheme::AddConversion(std::type_index in, std::type_index out, ConversionFunc fn) {
  conversions_[{in, out}] = std::move(fn);
}

void Scheme::NoteTypeName(std::type_index type, std::string name) {
  type_names_.insert_or_assign(type, std::move(name));
}

std::string Scheme::NameOfType(std::type_index type) const {
  if (auto it = type_names_.find(type); it != type_names_.end()) return it->second;
  return NotedTypeName(type);
}

Error Scheme::MissingConversionFunc(const std::string& in, const std::string& out) {
  return Error(fmt::format("registering the conversion ({}) to ({}): no function given", in, out));
}

Result<ObjectKinds> Scheme::KindsOf(const meta::Object& obj) const {
  return KindsOfType(typeid(obj));
}

// An entry in type_to_gvks_ gets its first kind as soon as it is made, so a successful result
// holds at least one kind.
Result<ObjectKinds> Scheme::KindsOfType(std::type_index type) const {
  auto it = type_to_gvks_.find(type);
  if (it == type_to_gvks_.end()) {
    return Error(fmt::format("no kind is registered for the type {} in scheme {}", NameOfType(type),
                             Quote(name_)));
  }
  return ObjectKinds{it->second, unversioned_types_.count(type) > 0};
}

bool Scheme::Recognizes(const meta::GroupVersionKind& gvk) const {
  return gvk_to_type_.count(gvk) > 0;
}

// The exact kind wins over the unversioned one. The second lookup ignores group and version, so a
// Widget registered as unversioned is also made for a Widget of a version nobody registered.
Result<std::unique_ptr<meta::Object>> Scheme::New(const meta::GroupVersionKind& gvk) const {
  if (auto it = gvk_to_type_.find(gvk); it != gvk_to_type_.end()) return it->second.make();
  if (auto it = unversioned_kinds_.find(gvk.kind); it != unversioned_kinds_.end()) {
    return it->second.make();
  }
  if (gvk.version == meta::kInternalVersion) {
    return Error(
        fmt::format("no kind {} is registered for the internal version of group {} in scheme {}",
                    Quote(gvk.kind), Quote(gvk.group), Quote(name_)));
  }
  return Error(fmt::format("no kind {} is registered for version {} in scheme {}", Quote(gvk.kind),
                           Quote(gvk.ToGroupVersion().String()), Quote(name_)));
}

// The lookup uses the dynamic type, and the function receives the most derived object. obj must
// not be null, since typeid would then throw.
void Scheme::Default(meta::Object* obj) const {
  if (auto it = defaulters_.find(typeid(*obj)); it != defaulters_.end()) {
    it->second(dynamic_cast<void*>(obj));
  }
}

Result<void> Scheme::Convert(const meta::Object& in, meta::Object* out) const {
  // dynamic_cast<void*> gives the most derived object, which is what the stored functions cast
  // back from; the Object base need not sit at the start of the record.
  return ConvertByType(typeid(in), dynamic_cast<const void*>(&in), typeid(*out),
                       dynamic_cast<void*>(out));
}

Result<void> Scheme::ConvertByType(std::type_index in_type, const void* in,
                                   std::type_index out_type, void* out) const {
  auto it = conversions_.find({in_type, out_type});
  if (it == conversions_.end()) {
    return Error(fmt::format("converting ({}) to ({}): unknown conversion", NameOfType(in_type),
                             NameOfType(out_type)));
  }
  return it->second(in, out);
}

void Scheme::SetTargetKind(meta::Object* obj, const meta::GroupVersionKind& kind) {
  // The internal version is never written, so an object taken there carries no header.
  if (kind.version == meta::kInternalVersion) {
    obj->SetGroupVersionKind({});
  } else {
    obj->SetGroupVersionKind(kind);
  }
}

Result<VersionedObject> Scheme::SetKindForVersion(meta::Object* obj,
                                                  const meta::GroupVersion& target) const {
  return ToKindOf(obj, target, /*internal=*/false);
}

Result<VersionedObject> Scheme::ToInternalVersion(meta::Object* obj) const {
  return ToKindOf(obj, meta::GroupVersion{}, /*internal=*/true);
}

// Does not touch the header of obj until a kind is settled, so the error returns leave it as it
// was. target is taken by value because the internal case replaces it.
Result<VersionedObject> Scheme::ToKindOf(meta::Object* obj, meta::GroupVersion target,
                                         bool internal) const {
  Result<ObjectKinds> kinds = KindsOf(*obj);
  if (!kinds.ok()) return kinds.error();
  if (kinds->unversioned) {
    if (internal) {
      obj->SetGroupVersionKind({});
    } else {
      // The target plays no part for an unversioned object: asked for other.io/v7, a type first
      // registered as v1 is still marked v1.
      SetTargetKind(obj, kinds->kinds.front());
    }
    return VersionedObject{obj, nullptr};
  }
  // A type registered in several groups goes to the internal version of the group it was
  // registered in first.
  if (internal) target = {kinds->kinds.front().group, meta::kInternalVersion};

  const std::vector<meta::GroupVersionKind>& list = kinds->kinds;
  auto exact = std::find_if(list.begin(), list.end(), [&](const meta::GroupVersionKind& k) {
    return k.group == target.group && k.version == target.version;
  });
  meta::GroupVersionKind chosen;
  if (exact != list.end()) {
    chosen = *exact;
  } else {
    auto same_group = std::find_if(list.begin(), list.end(), [&](const meta::GroupVersionKind& k) {
      return k.group == target.group;
    });
    if (same_group == list.end()) {
      return Error(fmt::format("{} is not suitable for converting to {} in scheme {}",
                               NameOfType(typeid(*obj)), Quote(target.String()), Quote(name_)));
    }
    // Keeps the kind name the type has in this group and pairs it with the wanted version: a type
    // known as v1 Gadget, asked for v9, gives v9 Gadget, which New then has to find.
    chosen = {same_group->group, target.version, same_group->kind};
  }

  // True just when `exact` was found. A kind built in the fallback has the target's group and
  // version, and no entry of the list has both.
  if (std::find(list.begin(), list.end(), chosen) != list.end()) {
    SetTargetKind(obj, chosen);
    return VersionedObject{obj, nullptr};
  }
  // The type is known under this kind's group but not for this version: write a new object of
  // the kind registered there, converted from the caller's.
  Result<std::unique_ptr<meta::Object>> made = New(chosen);
  if (!made.ok()) return made.error();
  if (Result<void> r = Convert(*obj, made->get()); !r.ok()) return r.error();
  // Set after the conversion, because the conversion function may write the new object's header
  // itself.
  SetTargetKind(made->get(), chosen);
  // Moving the unique_ptr does not move the object, so the raw pointer stays valid for as long as
  // `owned` lives.
  meta::Object* raw = made->get();
  return VersionedObject{raw, std::move(*made)};
}

// Types and functions are reduced to names and keys, so replacing the conversion of a registered
// pair leaves the contents equal. Types that share a name fall together into one entry.
SchemeContents Scheme::Contents() const {
  SchemeContents contents;
  for (const auto& [gvk, record] : gvk_to_type_) contents.known_types[gvk] = record.name;
  for (const auto& [type, kinds] : type_to_gvks_) contents.kinds_by_type[NameOfType(type)] = kinds;
  for (const auto& [kind, record] : unversioned_kinds_) {
    contents.unversioned_kinds[kind] = record.name;
  }
  for (const auto& [key, fn] : conversions_) {
    contents.conversions.emplace(NameOfType(key.first), NameOfType(key.second));
  }
  for (const auto& [type, fn] : defaulters_) contents.defaulted_types.insert(NameOfType(type));
  return contents;
}

}  // namespace pr::scheme
