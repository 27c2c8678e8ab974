// The scheme: the registry that maps each group/version/kind to a record type and back.
//
// Record types are identified by std::type_index and named in messages by their qualifying
// path and type name ("publish-route/api/types/v1alpha1.IngressRoute"). The scheme also holds
// the conversion functions keyed by (source type, target type), the defaulting functions keyed
// by type, and the unversioned kinds. Registration only adds; registration conflicts are
// programming errors and abort the process (Panic). After registration the scheme is only read,
// so reading from several threads is safe once filling has finished.
#ifndef PUBLISH_ROUTE_API_SCHEME_SCHEME_H_
#define PUBLISH_ROUTE_API_SCHEME_SCHEME_H_

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "api/meta/group_version.h"
#include "api/meta/object.h"
#include "base/error.h"

namespace pr::scheme {

// The name every scheme gets unless its maker chooses another; it appears in the messages.
inline constexpr const char kDefaultSchemeName[] = "publish-route";

// A type that names itself the way object.h asks of record types.
template <class T>
concept NamedType = requires {
  { T::kPackagePath } -> std::convertible_to<std::string_view>;
  { T::kTypeName } -> std::convertible_to<std::string_view>;
};

// A record type with the copy operation that enables the self-conversion.
template <class T>
concept HasDeepCopyInto = requires(const T& in, T* out) {
  { in.DeepCopyInto(out) } -> std::same_as<void>;
};

// The name of a plain value type (one without kPackagePath/kTypeName) in messages, for the
// value types the meta conversions use; a conversion between other plain types does not
// compile.
template <class T>
constexpr std::string_view ValueTypeName() {
  if constexpr (std::is_same_v<T, bool>) return "bool";
  if constexpr (std::is_same_v<T, int64_t>) return "int64";
  if constexpr (std::is_same_v<T, std::string>) return "string";
  if constexpr (std::is_same_v<T, std::optional<bool>>) return "*bool";
  if constexpr (std::is_same_v<T, std::optional<int64_t>>) return "*int64";
  if constexpr (std::is_same_v<T, std::optional<std::string>>) return "*string";
  if constexpr (std::is_same_v<T, std::vector<std::string>>) return "[]string";
  return {};
}

// The name of T in messages: kPackagePath + "." + kTypeName, or its value type name.
template <class T>
std::string TypeNameOf() {
  if constexpr (NamedType<T>) {
    return std::string(T::kPackagePath) + "." + std::string(T::kTypeName);
  } else {
    constexpr std::string_view name = ValueTypeName<T>();
    static_assert(!name.empty(), "a plain value type without a name");
    return std::string(name);
  }
}

// One entry of the table of record type names that every scheme consults for the types it does
// not hold itself (a scheme learns the names of the types it registers). Aligned to a cache
// line, more than the compiler ever aligns an array: so the arrays lie in the table without
// gaps between them.
struct alignas(64) RecordTypeName {
  const std::type_info* type;
  std::string_view package_path;
  std::string_view type_name;
};
template <NamedType T>
constexpr RecordTypeName RecordTypeNameOf() {
  return {&typeid(T), T::kPackagePath, T::kTypeName};
}

// Declares a constant array of RecordTypeName entries that joins the table: the linker gathers
// every such array of the program into one section, so no code runs to fill the table, and a
// file that names record types needs nothing but linking in:
//   PR_RECORD_TYPE_NAMES(kNames) = {RecordTypeNameOf<IngressRoute>(), ...};
#define PR_RECORD_TYPE_NAMES(name) \
  [[gnu::used, gnu::retain,        \
    gnu::section("pr_record_type_names")]] constinit const ::pr::scheme::RecordTypeName name[]

// The name of `type` from the table, else the compiler's demangled name (a message about a
// type that nothing names; never made on a run's path).
std::string NotedTypeName(std::type_index type);

// A conversion between two values; `in` and `out` point at the most derived objects of the
// registered source and target types.
using ConversionFunc = std::function<Result<void>(const void* in, void* out)>;

// The kinds of an object's record type, in registration order, and whether it is unversioned.
struct ObjectKinds {
  std::vector<meta::GroupVersionKind> kinds;
  bool unversioned = false;
};

// The object to write for a target version: `object` is the caller's object (its header set in
// place, `owned` empty) or a new object of the chosen kind converted from it (held in `owned`).
struct VersionedObject {
  meta::Object* object = nullptr;
  std::unique_ptr<meta::Object> owned;
};

// What the scheme holds, by type names, for comparing two states of a scheme (tests,
// diagnostics). Conversions are listed as (source name, target name).
struct SchemeContents {
  std::map<meta::GroupVersionKind, std::string> known_types;
  std::map<std::string, std::vector<meta::GroupVersionKind>> kinds_by_type;
  std::map<std::string, std::string> unversioned_kinds;  // kind name -> type name
  std::set<std::pair<std::string, std::string>> conversions;
  std::set<std::string> defaulted_types;
  bool operator==(const SchemeContents&) const = default;
};

class Scheme {
 public:
  explicit Scheme(std::string name = kDefaultSchemeName);
  Scheme(const Scheme&) = delete;
  Scheme& operator=(const Scheme&) = delete;

  const std::string& name() const { return name_; }

  // --- Registration ------------------------------------------------------------------------

  // Registers each T under gv with its own name (T::kTypeName) as the kind.
  template <class... T>
  void AddKnownTypes(const meta::GroupVersion& gv) {
    (AddKnownTypeWithName<T>(gv.WithKind(std::string(T::kTypeName))), ...);
  }

  // Registers T under `gvk`: aborts on an empty version ("version is required on all types:
  // %s %v") and when gvk is already mapped to a different type ("Double registration of
  // different types for %v: ..."). Registering the same pair again changes nothing. A T with
  // DeepCopyInto(T*) gets the self-conversion T -> T (copy, then clear the target's header).
  template <class T>
  void AddKnownTypeWithName(const meta::GroupVersionKind& gvk) {
    static_assert(std::is_base_of_v<meta::Object, T> && std::is_default_constructible_v<T>);
    AddKnownType(gvk, TypeRecordOf<T>());
  }

  // Registers each T as a kind of gv (as AddKnownTypes) and as an unversioned kind. A kind
  // name already unversioned for another type aborts ("%v.%v has already been registered as
  // unversioned kind %q - kind name must be unique in scheme %q").
  template <class... T>
  void AddUnversionedTypes(const meta::GroupVersion& gv) {
    (AddUnversionedType(gv.WithKind(std::string(T::kTypeName)), TypeRecordOf<T>()), ...);
  }

  // Stores `fn` as the conversion In -> Out, replacing an earlier one for the same pair. Fails
  // (and stores nothing) when `fn` is empty.
  template <class In, class Out>
  Result<void> AddConversionFunc(std::function<Result<void>(const In&, Out*)> fn) {
    if (!fn) return MissingConversionFunc(TypeNameOf<In>(), TypeNameOf<Out>());
    NoteTypeName(typeid(In), TypeNameOf<In>());
    NoteTypeName(typeid(Out), TypeNameOf<Out>());
    AddConversion(typeid(In), typeid(Out), [fn = std::move(fn)](const void* in, void* out) {
      return fn(*static_cast<const In*>(in), static_cast<Out*>(out));
    });
    return Ok();
  }

  // Stores `fn` as the defaulting function of T, replacing an earlier one.
  template <class T>
  void AddTypeDefaultingFunc(std::function<void(T*)> fn) {
    NoteTypeName(typeid(T), TypeNameOf<T>());
    defaulters_[typeid(T)] = [fn = std::move(fn)](void* obj) { fn(static_cast<T*>(obj)); };
  }

  // --- Reading -----------------------------------------------------------------------------

  // The kinds of the object's record type, or "no kind is registered for the type %v in scheme
  // %q".
  Result<ObjectKinds> KindsOf(const meta::Object& obj) const;
  // The same, by type.
  Result<ObjectKinds> KindsOfType(std::type_index type) const;

  // Whether gvk is mapped to a record type.
  bool Recognizes(const meta::GroupVersionKind& gvk) const;

  // A new empty object of the type registered for gvk; else of the type registered as the
  // unversioned kind gvk.kind; else "no kind %q is registered for version %q in scheme %q"
  // (or "... for the internal version of group %q ..." when gvk.version is the internal one).
  Result<std::unique_ptr<meta::Object>> New(const meta::GroupVersionKind& gvk) const;

  // Applies the defaulting function of the object's record type, if one is registered.
  void Default(meta::Object* obj) const;

  // Runs the conversion registered for (type of in, type of *out), or fails with
  // "converting (%s) to (%s): unknown conversion".
  Result<void> Convert(const meta::Object& in, meta::Object* out) const;
  // The same for values of any types In and Out (the static types are the key; for objects,
  // pass the most derived types).
  template <class In, class Out>
  Result<void> ConvertValue(const In& in, Out* out) const {
    return ConvertByType(typeid(In), &in, typeid(Out), out);
  }

  // Sets the kind for the target version: an unversioned object gets its first registered kind;
  // otherwise the first kind of the same group and version as `target`, else the first of the
  // same group with the target's version ("%v is not suitable for converting to %q in scheme
  // %q" when none). A kind registered for the type is set on `obj` in place; another kind makes
  // a new object by New, converts `obj` into it and sets the kind there. A kind whose version is
  // the internal version clears the header. Fails with the lookup/New/Convert failures; `obj`'s
  // header is then left as it was.
  Result<VersionedObject> SetKindForVersion(meta::Object* obj,
                                            const meta::GroupVersion& target) const;
  // Takes the object to the internal version of its own group, in the same way: an unversioned
  // object gets an empty header; other kinds need an internal kind registered.
  Result<VersionedObject> ToInternalVersion(meta::Object* obj) const;

  // The registered state by type names.
  SchemeContents Contents() const;

 private:
  struct TypeRecord {
    std::type_index type;
    std::string name;
    std::function<std::unique_ptr<meta::Object>()> make;
    ConversionFunc self_conversion;  // empty when the type has no DeepCopyInto
  };

  template <class T>
  static TypeRecord TypeRecordOf() {
    TypeRecord record{typeid(T), TypeNameOf<T>(),
                      [] { return std::unique_ptr<meta::Object>(new T()); }, nullptr};
    if constexpr (HasDeepCopyInto<T>) {
      record.self_conversion = [](const void* in, void* out) -> Result<void> {
        T* target = static_cast<T*>(out);
        static_cast<const T*>(in)->DeepCopyInto(target);
        target->GetObjectKind() = meta::TypeMeta{};
        return Ok();
      };
    }
    return record;
  }

  void AddKnownType(const meta::GroupVersionKind& gvk, const TypeRecord& record);
  void AddUnversionedType(const meta::GroupVersionKind& gvk, const TypeRecord& record);
  void AddConversion(std::type_index in, std::type_index out, ConversionFunc fn);
  void NoteTypeName(std::type_index type, std::string name);
  // The name of `type` in messages: as registered here, else as noted for all schemes, else
  // the demangled name.
  std::string NameOfType(std::type_index type) const;
  static Error MissingConversionFunc(const std::string& in, const std::string& out);
  Result<void> ConvertByType(std::type_index in_type, const void* in, std::type_index out_type,
                             void* out) const;
  Result<VersionedObject> ToKindOf(meta::Object* obj, meta::GroupVersion target,
                                   bool internal) const;
  static void SetTargetKind(meta::Object* obj, const meta::GroupVersionKind& kind);

  std::string name_;
  std::map<meta::GroupVersionKind, TypeRecord> gvk_to_type_;
  std::map<std::type_index, std::vector<meta::GroupVersionKind>> type_to_gvks_;
  std::map<std::type_index, meta::GroupVersionKind> unversioned_types_;
  std::map<std::string, TypeRecord> unversioned_kinds_;
  std::map<std::pair<std::type_index, std::type_index>, ConversionFunc> conversions_;
  std::map<std::type_index, std::function<void(void*)>> defaulters_;
  std::map<std::type_index, std::string> type_names_;
};

}  // namespace pr::scheme

#endif  // PUBLISH_ROUTE_API_SCHEME_SCHEME_H_
