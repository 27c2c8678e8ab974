// The copy operations of the route types: copies own all of their data (a change through
// either side never shows in the other, absent and present-empty lists stay apart).
#include <gtest/gtest.h>

#include <functional>

#include "api/types/v1alpha1/ingressroute.h"

namespace pr::v1alpha1 {
namespace {

// A route with a value at every place that kRouteChanges touches. Those changes dereference
// optionals and index element 0 without checking, so entry points, the grace period, one rule, one
// middleware and one service must all stay filled here. Every call builds the same values anew, so
// two results compare equal yet share nothing.
IngressRoute FilledRoute() {
  IngressRoute route;
  route.TypeMeta = {"IngressRoute", "traefik.io/v1alpha1"};
  route.ObjectMeta.Name = "maple-notes";
  route.ObjectMeta.Labels = {{"app", "maple"}};
  route.ObjectMeta.Finalizers = {"keep"};
  route.ObjectMeta.DeletionGracePeriodSeconds = 30;
  route.Spec.EntryPoints = std::vector<std::string>{"web", "websecure"};
  Route rule;
  rule.Kind = "Rule";
  rule.Match = "Host(`notes.example.com`)";
  rule.Priority = 10;
  rule.Middlewares = std::vector<Middleware>{{"strip", "default"}};
  Service service;
  service.Name = "maple";
  service.Port = 8080;
  rule.Services = std::vector<Service>{service};
  route.Spec.Routes = std::vector<Route>{rule};
  return route;
}

// Changes that reach into every level of a route, each through one record only.
const std::vector<std::pair<std::string, std::function<void(IngressRoute&)>>> kRouteChanges = {
    {"kind", [](IngressRoute& r) { r.TypeMeta.kind = "Changed"; }},
    {"name", [](IngressRoute& r) { r.ObjectMeta.Name = "renamed"; }},
    {"label", [](IngressRoute& r) { r.ObjectMeta.Labels["app"] = "other"; }},
    {"finalizer", [](IngressRoute& r) { r.ObjectMeta.Finalizers[0] = "gone"; }},
    {"grace period", [](IngressRoute& r) { *r.ObjectMeta.DeletionGracePeriodSeconds = 1; }},
    {"entry point", [](IngressRoute& r) { (*r.Spec.EntryPoints)[0] = "admin"; }},
    {"entry points appended", [](IngressRoute& r) { r.Spec.EntryPoints->push_back("x"); }},
    {"priority", [](IngressRoute& r) { (*r.Spec.Routes)[0].Priority = 99; }},
    {"match", [](IngressRoute& r) { (*r.Spec.Routes)[0].Match = "PathPrefix(`/`)"; }},
    {"middleware", [](IngressRoute& r) { (*(*r.Spec.Routes)[0].Middlewares)[0].Name = "m"; }},
    {"service port", [](IngressRoute& r) { (*(*r.Spec.Routes)[0].Services)[0].Port = 1; }},
    {"services dropped", [](IngressRoute& r) { (*r.Spec.Routes)[0].Services.reset(); }},
};

// Runs each change in both directions: first through the copy made by DeepCopyInto, then through
// the source of a DeepCopy. A new entry in kRouteChanges is covered by both without further code.
TEST(RouteCopyTest, CopiesAreIndependentBothWays) {
  for (const auto& [name, change] : kRouteChanges) {
    SCOPED_TRACE(name);
    // Built separately instead of copied from the source, so a fault in copying cannot alter the
    // value that both sides are measured against.
    const IngressRoute original = FilledRoute();

    IngressRoute source = FilledRoute();
    IngressRoute copy;
    source.DeepCopyInto(&copy);
    // Equality before the change rules out a copy that looks independent only because it missed
    // some data.
    ASSERT_EQ(copy, original);
    change(copy);
    EXPECT_EQ(source, original) << "a change through the copy shows in the source";

    // A fresh source, so that the second direction doesn't depend on what the first one did.
    IngressRoute source2 = FilledRoute();
    std::unique_ptr<IngressRoute> copy2 = source2.DeepCopy();
    change(source2);
    EXPECT_EQ(*copy2, original) << "a change through the source shows in the copy";
  }
}

// Absent means an optional without a value, and present but empty means an optional holding a
// vector of size 0. Comparing sizes alone could not tell them apart, so has_value is checked for
// each list.
TEST(RouteCopyTest, AbsentAndPresentEmptyListsStayApart) {
  IngressRoute source;
  source.Spec.Routes = std::vector<Route>{Route()};
  (*source.Spec.Routes)[0].Services.emplace();  // present, empty; Middlewares absent
  // The target's earlier contents are replaced, absent lists included.
  IngressRoute copy = FilledRoute();
  // The target starts with the entry points "web" and "websecure" and a rule with one middleware
  // and one service. Afterwards it must have no entry points, no middlewares and an empty service
  // list, so a copy that skipped absent fields would fail here.
  source.DeepCopyInto(&copy);
  EXPECT_FALSE(copy.Spec.EntryPoints.has_value());
  ASSERT_TRUE(copy.Spec.Routes.has_value());
  ASSERT_EQ(copy.Spec.Routes->size(), 1u);
  EXPECT_FALSE((*copy.Spec.Routes)[0].Middlewares.has_value());
  ASSERT_TRUE((*copy.Spec.Routes)[0].Services.has_value());
  EXPECT_TRUE((*copy.Spec.Routes)[0].Services->empty());
  EXPECT_EQ(copy, source);

  // The same distinction for the two lists directly in the spec, this time through DeepCopy into a
  // new record.
  IngressRoute empty_lists;
  empty_lists.Spec.EntryPoints.emplace();
  empty_lists.Spec.Routes.emplace();
  std::unique_ptr<IngressRoute> copied = empty_lists.DeepCopy();
  ASSERT_TRUE(copied->Spec.EntryPoints.has_value());
  EXPECT_TRUE(copied->Spec.EntryPoints->empty());
  ASSERT_TRUE(copied->Spec.Routes.has_value());
  EXPECT_TRUE(copied->Spec.Routes->empty());
}

TEST(RouteCopyTest, DeepCopyObjectGivesAnIndependentRoute) {
  IngressRoute source = FilledRoute();
  std::unique_ptr<meta::Object> object = source.DeepCopyObject();
  // The object comes back as its base type; the cast gives null if the dynamic type is anything
  // but a route.
  auto* copy = dynamic_cast<IngressRoute*>(object.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(*copy, source);
  (*copy->Spec.Routes)[0].Priority = 1;
  // 10 is the priority set by FilledRoute; the 1 written through the copy must not reach it.
  EXPECT_EQ((*source.Spec.Routes)[0].Priority, 10);
}

// The remaining count is copied as it stands, not worked out from the items: the last case pairs 2
// items with a count of 7.
TEST(RouteListCopyTest, ItemsAndRemainingCount) {
  struct Case {
    std::string name;
    std::optional<std::vector<IngressRoute>> items;
    std::optional<int64_t> remaining;
  } cases[] = {
      {"absent items", std::nullopt, std::nullopt},
      {"present empty items", std::vector<IngressRoute>{}, 0},
      {"filled items", std::vector<IngressRoute>{FilledRoute(), IngressRoute()}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IngressRouteList source;
    source.TypeMeta = {"IngressRouteList", "traefik.io/v1alpha1"};
    source.ListMeta.ResourceVersion = "5";
    source.ListMeta.RemainingItemCount = c.remaining;
    source.Items = c.items;
    IngressRouteList copy;
    copy.ListMeta.RemainingItemCount = 123;  // replaced, also by an absent count
    // One stale item in the target, which the absent case must drop altogether and the empty case
    // must turn into a present list of size 0.
    copy.Items = std::vector<IngressRoute>{FilledRoute()};
    source.DeepCopyInto(&copy);
    EXPECT_EQ(copy, source);
    EXPECT_EQ(copy.Items.has_value(), c.items.has_value());
    EXPECT_EQ(copy.ListMeta.RemainingItemCount, c.remaining);

    // The same source through the polymorphic copy, which starts from a new list instead of a
    // filled target.
    std::unique_ptr<meta::Object> object = source.DeepCopyObject();
    auto* as_list = dynamic_cast<IngressRouteList*>(object.get());
    ASSERT_NE(as_list, nullptr);
    EXPECT_EQ(*as_list, source);
  }
}

TEST(RouteListCopyTest, ItemsAreIndependentBothWays) {
  // Built in a lambda so that the yardstick can be const once it is filled.
  const IngressRouteList original = [] {
    IngressRouteList list;
    list.ListMeta.RemainingItemCount = 2;
    list.Items = std::vector<IngressRoute>{FilledRoute()};
    return list;
  }();
  for (const auto& [name, change] : kRouteChanges) {
    SCOPED_TRACE(name);
    // Each round starts from an unchanged list, since the change to the source further down would
    // otherwise carry over into the next one.
    IngressRouteList source = original;
    IngressRouteList copy;
    source.DeepCopyInto(&copy);
    change((*copy.Items)[0]);
    *copy.ListMeta.RemainingItemCount = 9;
    // The source must still hold a count of 2 and the unchanged route, although the copy now has a
    // count of 9 and a changed first item.
    EXPECT_EQ(source, original);

    IngressRouteList copy2;
    source.DeepCopyInto(&copy2);
    change((*source.Items)[0]);
    // Changes the length of the list as well as an element: the source now has 2 items, while the
    // copy must keep its 1.
    source.Items->emplace_back();
    EXPECT_EQ(copy2, original);
  }
}

}  // namespace
}  // namespace pr::v1alpha1
