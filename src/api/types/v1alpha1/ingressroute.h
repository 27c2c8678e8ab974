// The Traefik IngressRoute custom resource (group "traefik.io", version "v1alpha1") and its
// list: the records and their JSON form.
//
// Records are plain data, created empty (texts empty, integers 0, booleans false, lists absent,
// nested records empty) and filled member by member. Lists are std::optional<std::vector<T>>:
// absent (written null) and present-empty (written []) are different values. Everything is held
// by value, so a copy owns all of its data; DeepCopyInto / DeepCopy / DeepCopyObject are plain
// deep copies (see zz_generated_deepcopy.cc).
//
// JSON writing (WriteJson) gives the compact object ONLY, with no final line feed: the JSON
// entry of the serializer set appends the "\n" that ends a document. Members come in declared
// order. The route's own records (IngressRouteSpec down to Cookie) always write every member:
// "" for an empty text, false, 0, null for an absent list, [] for a present empty one. The
// type header's "kind" and "apiVersion" come first and only when not empty; "metadata" is
// always an object whose empty members are left out.
//
// JSON reading (ReadJson) reads a parsed document over the record by the shared rules of
// api/meta/json_fields.h: case-sensitive keys, unknown keys skipped, repeated keys read again
// (an object member by member, an array replacing the list), "null" making a list absent and
// leaving everything else as it was, strict 64-bit integers, strict types. On an error the
// members read before it stay filled.
#ifndef PUBLISH_ROUTE_API_TYPES_V1ALPHA1_INGRESSROUTE_H_
#define PUBLISH_ROUTE_API_TYPES_V1ALPHA1_INGRESSROUTE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/meta/json_fields.h"
#include "api/meta/list_meta.h"
#include "api/meta/object.h"
#include "api/meta/object_meta.h"
#include "base/error.h"
#include "base/json.h"
#include "base/json_writer.h"

namespace pr::v1alpha1 {

// Each nested record below offers the same three operations:
//   void WriteJson(JsonWriter& out) const;   // the record as one JSON object, every member
//   Result<void> ReadJson(const JsonValue& json, const meta::ReadContext& ctx);
//   void DeepCopyInto(T* out) const;         // *out becomes an independent copy

// A reference to a middleware applied to a rule.
struct Middleware {
  std::string Name;       // "name"
  std::string Namespace;  // "namespace"

  void WriteJson(JsonWriter& out) const;
  Result<void> ReadJson(const JsonValue& json, const meta::ReadContext& ctx);
  void DeepCopyInto(Middleware* out) const;
  bool operator==(const Middleware&) const = default;
};

// Observability switches of a rule.
struct Observability {
  bool AccessLogs = false;  // "accessLogs"
  bool Metrics = false;     // "metrics"
  bool Tracing = false;     // "tracing"

  void WriteJson(JsonWriter& out) const;
  Result<void> ReadJson(const JsonValue& json, const meta::ReadContext& ctx);
  void DeepCopyInto(Observability* out) const;
  bool operator==(const Observability&) const = default;
};

struct ResponseForwarding {
  std::string FlushInterval;  // "flushInterval", a duration text such as "10ms"

  void WriteJson(JsonWriter& out) const;
  Result<void> ReadJson(const JsonValue& json, const meta::ReadContext& ctx);
  void DeepCopyInto(ResponseForwarding* out) const;
  bool operator==(const ResponseForwarding&) const = default;
};

// The cookie used for stickiness.
struct Cookie {
  bool HttpOnly = false;  // "httpOnly"
  std::string Name;       // "name"
  bool Secure = false;    // "secure"

  void WriteJson(JsonWriter& out) const;
  Result<void> ReadJson(const JsonValue& json, const meta::ReadContext& ctx);
  void DeepCopyInto(Cookie* out) const;
  bool operator==(const Cookie&) const = default;
};

struct Sticky {
  v1alpha1::Cookie Cookie;  // "cookie"

  void WriteJson(JsonWriter& out) const;
  Result<void> ReadJson(const JsonValue& json, const meta::ReadContext& ctx);
  void DeepCopyInto(Sticky* out) const;
  bool operator==(const Sticky&) const = default;
};

// One backend of a rule.
struct Service {
  std::string Kind;                                 // "kind"
  std::string Name;                                 // "name"
  std::string Namespace;                            // "namespace"
  bool PassHostHeader = false;                      // "passHostHeader"
  int64_t Port = 0;                                 // "port"
  v1alpha1::ResponseForwarding ResponseForwarding;  // "responseForwarding"
  std::string Scheme;                               // "scheme"
  v1alpha1::Sticky Sticky;                          // "sticky"
  std::string Strategy;                             // "strategy"
  int64_t Weight = 0;                               // "weight"

  void WriteJson(JsonWriter& out) const;
  Result<void> ReadJson(const JsonValue& json, const meta::ReadContext& ctx);
  void DeepCopyInto(Service* out) const;
  bool operator==(const Service&) const = default;
};

// One routing rule.
struct Route {
  std::string Kind;                                    // "kind"
  std::string Match;                                   // "match"
  std::optional<std::vector<Middleware>> Middlewares;  // "middlewares"
  v1alpha1::Observability Observability;               // "observability"
  int64_t Priority = 0;                                // "priority"
  std::optional<std::vector<Service>> Services;        // "services"

  void WriteJson(JsonWriter& out) const;
  Result<void> ReadJson(const JsonValue& json, const meta::ReadContext& ctx);
  void DeepCopyInto(Route* out) const;
  bool operator==(const Route&) const = default;
};

struct IngressRouteSpec {
  std::optional<std::vector<std::string>> EntryPoints;  // "entryPoints"
  std::optional<std::vector<Route>> Routes;             // "routes"

  void WriteJson(JsonWriter& out) const;
  Result<void> ReadJson(const JsonValue& json, const meta::ReadContext& ctx);
  void DeepCopyInto(IngressRouteSpec* out) const;
  bool operator==(const IngressRouteSpec&) const = default;
};

// One route object: type header, "metadata", "spec".
struct IngressRoute : public meta::Object {
  static constexpr std::string_view kTypeName = "IngressRoute";
  static constexpr std::string_view kPackagePath = "publish-route/api/types/v1alpha1";

  meta::TypeMeta TypeMeta;        // "kind", "apiVersion" inline
  meta::ObjectMeta ObjectMeta;    // "metadata"
  IngressRouteSpec Spec;          // "spec"

  // *out becomes an independent deep copy of this route (header, metadata and spec).
  void DeepCopyInto(IngressRoute* out) const;
  // A new route filled by DeepCopyInto.
  std::unique_ptr<IngressRoute> DeepCopy() const;

  meta::TypeMeta& GetObjectKind() override { return TypeMeta; }
  const meta::TypeMeta& GetObjectKind() const override { return TypeMeta; }
  std::unique_ptr<meta::Object> DeepCopyObject() const override;
  void WriteJson(JsonWriter& out) const override;
  // Reads a whole document; messages name the top value "IngressRoute".
  Result<void> ReadJson(const JsonValue& json, const meta::ReadOptions& options) override;
  // Reads the route as a nested value (an element of a list) at `ctx`.
  Result<void> ReadJson(const JsonValue& json, const meta::ReadContext& ctx);

  bool operator==(const IngressRoute& other) const;
};

// A list of route objects: type header, "metadata", "items".
struct IngressRouteList : public meta::Object {
  static constexpr std::string_view kTypeName = "IngressRouteList";
  static constexpr std::string_view kPackagePath = "publish-route/api/types/v1alpha1";

  meta::TypeMeta TypeMeta;                         // "kind", "apiVersion" inline
  meta::ListMeta ListMeta;                         // "metadata"
  std::optional<std::vector<IngressRoute>> Items;  // "items"

  // *out becomes an independent deep copy; absent items stay absent, present-empty stay
  // present-empty.
  void DeepCopyInto(IngressRouteList* out) const;
  std::unique_ptr<IngressRouteList> DeepCopy() const;

  meta::TypeMeta& GetObjectKind() override { return TypeMeta; }
  const meta::TypeMeta& GetObjectKind() const override { return TypeMeta; }
  std::unique_ptr<meta::Object> DeepCopyObject() const override;
  void WriteJson(JsonWriter& out) const override;
  // Reads a whole document; messages name the top value "IngressRouteList".
  Result<void> ReadJson(const JsonValue& json, const meta::ReadOptions& options) override;

  bool operator==(const IngressRouteList& other) const;
};

}  // namespace pr::v1alpha1

#endif  // PUBLISH_ROUTE_API_TYPES_V1ALPHA1_INGRESSROUTE_H_
