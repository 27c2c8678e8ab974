// Group version and group/version/kind: pairs and triples of texts with their text forms.
#ifndef PUBLISH_ROUTE_API_META_GROUP_VERSION_H_
#define PUBLISH_ROUTE_API_META_GROUP_VERSION_H_

#include <compare>
#include <string>

namespace pr::meta {

// The reserved version text of the internal version; never written to the wire.
inline constexpr const char kInternalVersion[] = "__internal";

struct GroupVersionKind;

struct GroupVersion {
  std::string group;
  std::string version;

  bool empty() const { return group.empty() && version.empty(); }
  // "group/version", or the version alone when the group is empty.
  std::string String() const { return group.empty() ? version : group + "/" + version; }
  GroupVersionKind WithKind(std::string kind) const;
  auto operator<=>(const GroupVersion&) const = default;
};

struct GroupVersionKind {
  std::string group;
  std::string version;
  std::string kind;

  bool empty() const { return group.empty() && version.empty() && kind.empty(); }
  meta::GroupVersion ToGroupVersion() const { return {group, version}; }
  // "group/version, Kind=kind" (the %v form used in scheme messages).
  std::string String() const { return group + "/" + version + ", Kind=" + kind; }
  auto operator<=>(const GroupVersionKind&) const = default;
};

inline GroupVersionKind GroupVersion::WithKind(std::string kind) const {
  return {group, version, std::move(kind)};
}

}  // namespace pr::meta

#endif  // PUBLISH_ROUTE_API_META_GROUP_VERSION_H_
