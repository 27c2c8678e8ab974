// The Kubernetes object metadata record ("metadata" of every API object): name, namespace and
// the fields the server manages, with its JSON form.
//
// Plain data: members are filled directly and the record is copied by value (a copy owns all
// of its lists and maps). Writing leaves out every member that is empty (a text, map or list),
// zero (the generation; the creation timestamp at the zero point in time) or absent (an
// optional member); a present optional member is written even when zero. Labels and
// annotations are written with their keys in ascending byte order. Reading follows the shared
// rules of api/meta/json_fields.h; "null" empties a list or map and makes an optional absent.
#ifndef PUBLISH_ROUTE_API_META_OBJECT_META_H_
#define PUBLISH_ROUTE_API_META_OBJECT_META_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api/meta/json_fields.h"
#include "api/meta/time.h"
#include "base/error.h"
#include "base/json.h"
#include "base/json_writer.h"

namespace pr::meta {

// Names an object that owns the one carrying the reference.
struct OwnerReference {
  std::string APIVersion;                  // "apiVersion", always written
  std::string Kind;                        // "kind", always written
  std::string Name;                        // "name", always written
  std::string UID;                         // "uid", always written
  std::optional<bool> Controller;          // "controller", written when present
  std::optional<bool> BlockOwnerDeletion;  // "blockOwnerDeletion", written when present

  void WriteJson(JsonWriter& out) const;
  Result<void> ReadJson(const JsonValue& json, const ReadContext& ctx);
  bool operator==(const OwnerReference&) const = default;
};

// Which manager owns which fields of the object (server-side apply bookkeeping). Every member
// is written only when not empty / present.
struct ManagedFieldsEntry {
  std::string Manager;                // "manager"
  std::string Operation;              // "operation"
  std::string APIVersion;             // "apiVersion"
  std::optional<meta::Time> Time;     // "time"; present and zero writes null
  std::string FieldsType;             // "fieldsType"
  std::optional<JsonValue> FieldsV1;  // "fieldsV1": any JSON value, kept as read (null: absent)
  std::string Subresource;            // "subresource"

  void WriteJson(JsonWriter& out) const;
  Result<void> ReadJson(const JsonValue& json, const ReadContext& ctx);
  bool operator==(const ManagedFieldsEntry&) const = default;
};

struct ObjectMeta {
  std::string Name;                                   // "name"
  std::string GenerateName;                           // "generateName"
  std::string Namespace;                              // "namespace"
  std::string SelfLink;                               // "selfLink"
  std::string UID;                                    // "uid"
  std::string ResourceVersion;                        // "resourceVersion"
  int64_t Generation = 0;                             // "generation"
  meta::Time CreationTimestamp;                       // "creationTimestamp"
  std::optional<meta::Time> DeletionTimestamp;        // "deletionTimestamp"
  std::optional<int64_t> DeletionGracePeriodSeconds;  // "deletionGracePeriodSeconds"
  std::map<std::string, std::string> Labels;          // "labels"
  std::map<std::string, std::string> Annotations;     // "annotations"
  std::vector<OwnerReference> OwnerReferences;        // "ownerReferences"
  std::vector<std::string> Finalizers;                // "finalizers"
  std::vector<ManagedFieldsEntry> ManagedFields;      // "managedFields"

  // Writes the metadata as one JSON object ("{}" when every member is empty).
  void WriteJson(JsonWriter& out) const;
  // Reads a JSON object (or null, which changes nothing) over the record.
  Result<void> ReadJson(const JsonValue& json, const ReadContext& ctx);
  bool operator==(const ObjectMeta&) const = default;
};

}  // namespace pr::meta

#endif  // PUBLISH_ROUTE_API_META_OBJECT_META_H_
