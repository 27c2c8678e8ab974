/*
 * Checks what registering the route types leaves in a scheme, and how a list of registration
 * functions runs. AddToScheme fills either a fresh local scheme or the process-wide one, and the
 * tests then look at the result through Contents, New and Convert. The last test swaps in its own
 * functions, which report their runs through a shared static list, to pin down order and early
 * stop.
 */
#include "api/types/v1alpha1/register.h"

#include <gtest/gtest.h>

#include "api/scheme/process_scheme.h"
#include "api/types/v1alpha1/ingressroute.h"

namespace pr::v1alpha1 {
namespace {

constexpr char kRoute[] = "publish-route/api/types/v1alpha1.IngressRoute";
constexpr char kList[] = "publish-route/api/types/v1alpha1.IngressRouteList";

TEST(RegisterTest, PackageValues) {
  EXPECT_EQ(SchemeGroupVersion, (meta::GroupVersion{"traefik.io", "v1alpha1"}));
  // Fatal on a wrong size, because the next line indexes element 0.
  ASSERT_EQ(SchemeBuilder.funcs().size(), 1u);
  EXPECT_EQ(SchemeBuilder.funcs()[0], &addKnownTypes);
}

TEST(RegisterTest, AddToSchemeRegistersTheRouteTypesAndTwiceChangesNothing) {
  scheme::Scheme scheme;
  ASSERT_TRUE(AddToScheme(scheme).ok());
  // Held by value as the yardstick for the second registration: a duplicate kind or conversion
  // would make the two snapshots differ.
  scheme::SchemeContents first = scheme.Contents();
  ASSERT_TRUE(AddToScheme(scheme).ok());
  EXPECT_EQ(scheme.Contents(), first);

  EXPECT_EQ(first.kinds_by_type.at(kRoute),
            std::vector<meta::GroupVersionKind>{SchemeGroupVersion.WithKind("IngressRoute")});
  EXPECT_EQ(first.kinds_by_type.at(kList),
            std::vector<meta::GroupVersionKind>{SchemeGroupVersion.WithKind("IngressRouteList")});
  // Conversions are keyed by a pair of type names, source and target; here both are the same type.
  EXPECT_EQ(first.conversions.count({kRoute, kRoute}), 1u);
  EXPECT_EQ(first.conversions.count({kList, kList}), 1u);
  // The meta registration for the route group version came with it.
  EXPECT_EQ(first.known_types.at(SchemeGroupVersion.WithKind("ListOptions")),
            "publish-route/api/scheme.ListOptions");
  EXPECT_EQ(first.known_types.at({"traefik.io", meta::kInternalVersion, "WatchEvent"}),
            "publish-route/api/scheme.InternalEvent");
  // Status sits under the empty group and version v1, not under traefik.io.
  EXPECT_EQ(first.known_types.at({"", "v1", "Status"}), "publish-route/api/meta.Status");
}

TEST(RegisterTest, ProcessSchemeTakesTheRouteTypes) {
  ASSERT_TRUE(AddToScheme(scheme::ProcessScheme()).ok());
  Result<std::unique_ptr<meta::Object>> made =
      scheme::ProcessScheme().New(SchemeGroupVersion.WithKind("IngressRoute"));
  ASSERT_TRUE(made.ok()) << made.error().text();
  EXPECT_NE(dynamic_cast<IngressRoute*>(made->get()), nullptr);
}

TEST(RegisterTest, SelfConversionCopiesTheRouteAndClearsTheHeader) {
  scheme::Scheme scheme;
  ASSERT_TRUE(AddToScheme(scheme).ok());
  IngressRoute in;
  in.TypeMeta = {"IngressRoute", "traefik.io/v1alpha1"};
  in.ObjectMeta.Name = "maple-notes";
  in.Spec.EntryPoints = std::vector<std::string>{"web"};
  IngressRoute out;
  ASSERT_TRUE(scheme.Convert(in, &out).ok());
  // The input carried a kind and an API version, so an empty header here shows that conversion
  // clears it rather than copying it.
  EXPECT_EQ(out.TypeMeta, meta::TypeMeta{});
  EXPECT_EQ(out.ObjectMeta.Name, "maple-notes");
  EXPECT_EQ(out.Spec, in.Spec);
}

// The functions under test capture nothing, so they record their runs in this static list.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

TEST(SchemeBuilderListTest, StopsAtTheFirstFailure) {
  // The list outlives a test run; without clearing, repeating the test in one process would find
  // the earlier entries.
  Calls().clear();
  const SchemeFunc funcs[] = {
      [](scheme::Scheme&) -> Result<void> {
        Calls().push_back("first");
        return Ok();
      },
      [](scheme::Scheme&) -> Result<void> {
        Calls().push_back("second");
        return Error("registering widgets: out of widgets");
      },
      [](scheme::Scheme&) -> Result<void> {
        Calls().push_back("third");
        return Ok();
      },
  };
  scheme::Scheme scheme;
  Result<void> r = SchemeBuilderList(funcs).AddToScheme(scheme);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "registering widgets: out of widgets");
  // "third" is missing because the error from the second function ends the run.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace pr::v1alpha1
