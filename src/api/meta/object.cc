#include "api/meta/object.h"

#include <string_view>

namespace pr::meta {

meta::GroupVersionKind TypeMeta::GroupVersionKind() const {
  std::string_view api = api_version;
  meta::GroupVersionKind gvk;
  gvk.kind = kind;
  size_t slash = api.find('/');
  if (slash == std::string_view::npos) {
    gvk.version = std::string(api);
  } else if (api.find('/', slash + 1) == std::string_view::npos && api != "/") {
    gvk.group = std::string(api.substr(0, slash));
    gvk.version = std::string(api.substr(slash + 1));
  }
  // "" and "/" leave group and version empty, and so does more than one "/": unlike the
  // decoder, this accessor has no way to fail.
  return gvk;
}

void TypeMeta::SetGroupVersionKind(const meta::GroupVersionKind& gvk) {
  if (gvk.empty()) {
    kind.clear();
    api_version.clear();
    return;
  }
  api_version = gvk.group.empty() ? gvk.version : gvk.group + "/" + gvk.version;
  kind = gvk.kind;
}

}  // namespace pr::meta
