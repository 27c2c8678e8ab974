// The generic API-object contract through which the scheme and the serializer set handle every
// record type: the type header, copying, and the JSON form.
//
// A record type T registered in a scheme derives from Object and also provides
//   static constexpr std::string_view kTypeName;     // e.g. "IngressRoute"; its kind name
//   static constexpr std::string_view kPackagePath;  // e.g. "publish-route/api/types/v1alpha1"
//   void DeepCopyInto(T* out) const;                 // optional; enables the self-conversion
// and is default-constructible (a new, empty record). Messages name a type as
// kPackagePath + "." + kTypeName.
#ifndef PUBLISH_ROUTE_API_META_OBJECT_H_
#define PUBLISH_ROUTE_API_META_OBJECT_H_

#include <memory>
#include <string>

#include "api/meta/group_version.h"
#include "base/error.h"
#include "base/json.h"
#include "base/json_writer.h"

namespace pr::meta {

// The kind and apiVersion pair every API object carries inline (written first, omitted empty).
struct TypeMeta {
  std::string kind;
  std::string api_version;

  // Splits apiVersion: "" or "/" give empty group and version; no "/" is the version alone;
  // one "/" is group/version; more than one "/" gives empty group and version.
  meta::GroupVersionKind GroupVersionKind() const;
  // All three empty: both texts empty. Else apiVersion = "group/version" (group non-empty) or
  // the version alone (even if empty), and kind = gvk.kind.
  void SetGroupVersionKind(const meta::GroupVersionKind& gvk);
  bool operator==(const TypeMeta&) const = default;
};

struct ReadOptions {
  // Strict reading: unknown and repeated keys are errors (the lenient default skips/merges).
  bool strict = false;
};

class Object {
 public:
  virtual ~Object() = default;

  // Access to the object's own type header; reads and changes act on the object itself.
  virtual TypeMeta& GetObjectKind() = 0;
  virtual const TypeMeta& GetObjectKind() const = 0;
  virtual std::unique_ptr<Object> DeepCopyObject() const = 0;

  // The JSON form of the record (the header written as stored; the encoder fills it first).
  virtual void WriteJson(JsonWriter& out) const = 0;
  // Reads a parsed JSON document over this record by the record's reading rules.
  virtual Result<void> ReadJson(const JsonValue& json, const ReadOptions& options) = 0;

  meta::GroupVersionKind GroupVersionKind() const { return GetObjectKind().GroupVersionKind(); }
  void SetGroupVersionKind(const meta::GroupVersionKind& gvk) {
    GetObjectKind().SetGroupVersionKind(gvk);
  }
};

}  // namespace pr::meta

#endif  // PUBLISH_ROUTE_API_META_OBJECT_H_
