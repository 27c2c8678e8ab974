/*
 * Table tests for the type header's two directions: splitting kind and apiVersion into group,
 * version and kind, and joining them again.
 */
#include "api/meta/object.h"

#include <gtest/gtest.h>

namespace pr::meta {
namespace {

// Without a slash the text is a version alone; one slash parts group from version, and either side
// may be empty. With two slashes both are dropped, so "a/b/c" keeps only the kind.
TEST(TypeMetaTest, GroupVersionKindSplitsApiVersion) {
  struct Case {
    TypeMeta header;
    GroupVersionKind want;
  } cases[] = {
      {{"IngressRoute", "traefik.io/v1alpha1"}, {"traefik.io", "v1alpha1", "IngressRoute"}},
      {{"Status", "v1"}, {"", "v1", "Status"}},
      {{"K", ""}, {"", "", "K"}},
      {{"K", "/"}, {"", "", "K"}},
      {{"K", "/v1"}, {"", "v1", "K"}},
      {{"K", "g/"}, {"g", "", "K"}},
      {{"K", "a/b/c"}, {"", "", "K"}},
      {{"K", "//"}, {"", "", "K"}},
      {{"", ""}, {"", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header.kind + " " + c.header.api_version);
    EXPECT_EQ(c.want, c.header.GroupVersionKind());
  }
}

TEST(TypeMetaTest, SetGroupVersionKindWritesBothTexts) {
  struct Case {
    GroupVersionKind gvk;
    TypeMeta want;
  } cases[] = {
      {{"traefik.io", "v1alpha1", "IngressRoute"}, {"IngressRoute", "traefik.io/v1alpha1"}},
      {{"", "v1", "Status"}, {"Status", "v1"}},
      {{"g", "", "K"}, {"K", "g/"}},
      {{"", "", "K"}, {"K", ""}},
      {{"g", "v", ""}, {"", "g/v"}},
      {{"", "", ""}, {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gvk.String());
    // Starts from filled texts, so the rows that want an empty kind or apiVersion prove that old
    // values are overwritten.
    TypeMeta t{"Old", "old/v9"};
    t.SetGroupVersionKind(c.gvk);
    EXPECT_EQ(c.want, t);
  }
}

}  // namespace
}  // namespace pr::meta
