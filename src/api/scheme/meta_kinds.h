// The Kubernetes meta kinds that every group version registers besides its own types: the
// watch events, the option kinds of the API verbs, and the discovery kinds. This program sends
// none of them; they are kept as small honest records with their main members and JSON form so
// the scheme knows them as the API does. Status lives in api/meta/status.h.
//
// Writing leaves out empty texts and lists, zero numbers, false booleans and absent optionals;
// reading follows api/meta/json_fields.h.
#ifndef PUBLISH_ROUTE_API_SCHEME_META_KINDS_H_
#define PUBLISH_ROUTE_API_SCHEME_META_KINDS_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/meta/json_fields.h"
#include "api/meta/object.h"
#include "api/meta/value_object.h"
#include "base/error.h"
#include "base/json.h"
#include "base/json_writer.h"

namespace pr::scheme {

inline constexpr std::string_view kMetaPackagePath = "publish-route/api/scheme";

// Query parameters of a request: each name with its texts in order (a name may repeat). The
// source of the conversions to the option records.
struct UrlValues {
  static constexpr std::string_view kTypeName = "UrlValues";
  static constexpr std::string_view kPackagePath = kMetaPackagePath;
  std::map<std::string, std::vector<std::string>> values;
};

// One event of a watch as it is sent: its type and the object as raw JSON.
class WatchEvent : public meta::ValueObject<WatchEvent> {
 public:
  static constexpr std::string_view kTypeName = "WatchEvent";
  static constexpr std::string_view kPackagePath = kMetaPackagePath;
  std::string Type;  // "type": "ADDED", "MODIFIED", "DELETED", "BOOKMARK" or "ERROR"
  JsonValue Object;  // "object"

  void WriteJson(JsonWriter& out) const override;
  Result<void> ReadJson(const JsonValue& json, const meta::ReadOptions& options) override;
};

// The internal form of a watch event: the object decoded. Never on the wire; its JSON form
// writes the object by its own writer and reads only the type.
class InternalEvent : public meta::Object {
 public:
  static constexpr std::string_view kTypeName = "InternalEvent";
  static constexpr std::string_view kPackagePath = kMetaPackagePath;
  meta::TypeMeta type_meta;
  std::string Type;
  std::unique_ptr<meta::Object> Object;  // may be null

  meta::TypeMeta& GetObjectKind() override { return type_meta; }
  const meta::TypeMeta& GetObjectKind() const override { return type_meta; }
  std::unique_ptr<meta::Object> DeepCopyObject() const override;
  // Copies the header and type and gives `out` its own copy of the object.
  void DeepCopyInto(InternalEvent* out) const;
  void WriteJson(JsonWriter& out) const override;
  // Fails for a non-null "object": without a scheme its kind cannot be known.
  Result<void> ReadJson(const JsonValue& json, const meta::ReadOptions& options) override;
};

// The options of a list or watch call.
class ListOptions : public meta::ValueObject<ListOptions> {
 public:
  static constexpr std::string_view kTypeName = "ListOptions";
  static constexpr std::string_view kPackagePath = kMetaPackagePath;
  std::string LabelSelector;              // "labelSelector"
  std::string FieldSelector;              // "fieldSelector"
  bool Watch = false;                     // "watch"
  bool AllowWatchBookmarks = false;       // "allowWatchBookmarks"
  std::string ResourceVersion;            // "resourceVersion"
  std::string ResourceVersionMatch;       // "resourceVersionMatch"
  std::optional<int64_t> TimeoutSeconds;  // "timeoutSeconds"
  int64_t Limit = 0;                      // "limit"
  std::string Continue;                   // "continue"
  std::optional<bool> SendInitialEvents;  // "sendInitialEvents"

  void WriteJson(JsonWriter& out) const override;
  Result<void> ReadJson(const JsonValue& json, const meta::ReadOptions& options) override;
  bool operator==(const ListOptions&) const = default;
};

// The options of a get call.
class GetOptions : public meta::ValueObject<GetOptions> {
 public:
  static constexpr std::string_view kTypeName = "GetOptions";
  static constexpr std::string_view kPackagePath = kMetaPackagePath;
  std::string ResourceVersion;  // "resourceVersion"

  void WriteJson(JsonWriter& out) const override;
  Result<void> ReadJson(const JsonValue& json, const meta::ReadOptions& options) override;
  bool operator==(const GetOptions&) const = default;
};

// The options of a delete call.
class DeleteOptions : public meta::ValueObject<DeleteOptions> {
 public:
  static constexpr std::string_view kTypeName = "DeleteOptions";
  static constexpr std::string_view kPackagePath = kMetaPackagePath;
  std::optional<int64_t> GracePeriodSeconds;  // "gracePeriodSeconds"
  std::optional<bool> OrphanDependents;       // "orphanDependents"
  std::string PropagationPolicy;              // "propagationPolicy"
  std::vector<std::string> DryRun;            // "dryRun"

  void WriteJson(JsonWriter& out) const override;
  Result<void> ReadJson(const JsonValue& json, const meta::ReadOptions& options) override;
  bool operator==(const DeleteOptions&) const = default;
};

// The members shared by the options of the create, update and patch calls.
struct WriteOptionsFields {
  std::vector<std::string> DryRun;  // "dryRun"
  std::string FieldManager;         // "fieldManager"
  std::string FieldValidation;      // "fieldValidation"
  bool operator==(const WriteOptionsFields&) const = default;
};

class CreateOptions : public meta::ValueObject<CreateOptions>, public WriteOptionsFields {
 public:
  static constexpr std::string_view kTypeName = "CreateOptions";
  static constexpr std::string_view kPackagePath = kMetaPackagePath;

  void WriteJson(JsonWriter& out) const override;
  Result<void> ReadJson(const JsonValue& json, const meta::ReadOptions& options) override;
  bool operator==(const CreateOptions&) const = default;
};

class UpdateOptions : public meta::ValueObject<UpdateOptions>, public WriteOptionsFields {
 public:
  static constexpr std::string_view kTypeName = "UpdateOptions";
  static constexpr std::string_view kPackagePath = kMetaPackagePath;

  void WriteJson(JsonWriter& out) const override;
  Result<void> ReadJson(const JsonValue& json, const meta::ReadOptions& options) override;
  bool operator==(const UpdateOptions&) const = default;
};

class PatchOptions : public meta::ValueObject<PatchOptions>, public WriteOptionsFields {
 public:
  static constexpr std::string_view kTypeName = "PatchOptions";
  static constexpr std::string_view kPackagePath = kMetaPackagePath;
  std::optional<bool> Force;  // "force"

  void WriteJson(JsonWriter& out) const override;
  Result<void> ReadJson(const JsonValue& json, const meta::ReadOptions& options) override;
  bool operator==(const PatchOptions&) const = default;
};

// The options of a call that asks for a table; not a kind of its own, a conversion target.
struct TableOptions {
  static constexpr std::string_view kTypeName = "TableOptions";
  static constexpr std::string_view kPackagePath = kMetaPackagePath;
  std::string IncludeObject;  // "includeObject": "None", "Object" or "Metadata"
  bool operator==(const TableOptions&) const = default;
};

// --- Discovery kinds --------------------------------------------------------------------------

struct ServerAddressByClientCIDR {
  std::string ClientCIDR;     // "clientCIDR"
  std::string ServerAddress;  // "serverAddress"

  void WriteJson(JsonWriter& out) const;
  Result<void> ReadJson(const JsonValue& json, const meta::ReadContext& ctx);
};

// The API versions of the core group ("/api").
class APIVersions : public meta::ValueObject<APIVersions> {
 public:
  static constexpr std::string_view kTypeName = "APIVersions";
  static constexpr std::string_view kPackagePath = kMetaPackagePath;
  std::vector<std::string> Versions;  // "versions"
  // "serverAddressByClientCIDRs"
  std::vector<ServerAddressByClientCIDR> ServerAddressByClientCIDRs;

  void WriteJson(JsonWriter& out) const override;
  Result<void> ReadJson(const JsonValue& json, const meta::ReadOptions& options) override;
};

struct GroupVersionForDiscovery {
  std::string GroupVersion;  // "groupVersion": "traefik.io/v1alpha1"
  std::string Version;       // "version": "v1alpha1"

  void WriteJson(JsonWriter& out) const;
  Result<void> ReadJson(const JsonValue& json, const meta::ReadContext& ctx);
};

// One API group and its versions.
class APIGroup : public meta::ValueObject<APIGroup> {
 public:
  static constexpr std::string_view kTypeName = "APIGroup";
  static constexpr std::string_view kPackagePath = kMetaPackagePath;
  std::string Name;                                // "name"
  std::vector<GroupVersionForDiscovery> Versions;  // "versions"
  GroupVersionForDiscovery PreferredVersion;       // "preferredVersion"

  void WriteJson(JsonWriter& out) const override;
  Result<void> ReadJson(const JsonValue& json, const meta::ReadOptions& options) override;
  // As an element of APIGroupList.groups.
  Result<void> ReadJson(const JsonValue& json, const meta::ReadContext& ctx);
};

// The API groups a server serves ("/apis").
class APIGroupList : public meta::ValueObject<APIGroupList> {
 public:
  static constexpr std::string_view kTypeName = "APIGroupList";
  static constexpr std::string_view kPackagePath = kMetaPackagePath;
  std::vector<APIGroup> Groups;  // "groups"

  void WriteJson(JsonWriter& out) const override;
  Result<void> ReadJson(const JsonValue& json, const meta::ReadOptions& options) override;
};

// One resource a group version serves.
struct APIResource {
  std::string Name;                     // "name": "ingressroutes"
  std::string SingularName;             // "singularName"
  bool Namespaced = false;              // "namespaced"
  std::string Group;                    // "group"
  std::string Version;                  // "version"
  std::string Kind;                     // "kind"
  std::vector<std::string> Verbs;       // "verbs"
  std::vector<std::string> ShortNames;  // "shortNames"

  void WriteJson(JsonWriter& out) const;
  Result<void> ReadJson(const JsonValue& json, const meta::ReadContext& ctx);
};

// The resources of one group version ("/apis/traefik.io/v1alpha1").
class APIResourceList : public meta::ValueObject<APIResourceList> {
 public:
  static constexpr std::string_view kTypeName = "APIResourceList";
  static constexpr std::string_view kPackagePath = kMetaPackagePath;
  std::string GroupVersion;               // "groupVersion"
  std::vector<APIResource> APIResources;  // "resources"

  void WriteJson(JsonWriter& out) const override;
  Result<void> ReadJson(const JsonValue& json, const meta::ReadOptions& options) override;
};

}  // namespace pr::scheme

#endif  // PUBLISH_ROUTE_API_SCHEME_META_KINDS_H_
