#include "api/types/v1alpha1/ingressroute.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "api/scheme/serializers.h"
#include "base/json_reader.h"

namespace pr::v1alpha1 {
namespace {

std::string Write(const meta::Object& obj) {
  JsonWriter w;
  obj.WriteJson(w);
  return w.Take();
}

template <class T>
Result<void> Read(std::string_view text, T* out, bool strict = false) {
  Result<JsonValue> json = ParseJson(text);
  if (!json.ok()) return json.error();
  return out->ReadJson(*json, meta::ReadOptions{strict});
}

// A route with every member of the route's own records set, the integers negative.
IngressRoute FullRoute() {
  // No member of the spec keeps its default value, so one forgotten by the writer, the reader or
  // the copy shows up as a difference. Change kFullRouteJson together with this function.
  IngressRoute r;
  r.TypeMeta = {"IngressRoute", "traefik.io/v1alpha1"};
  r.ObjectMeta.Name = "maple-notes";
  r.Spec.EntryPoints = std::vector<std::string>{"websecure", "web"};
  Service service;
  service.Kind = "Service";
  service.Name = "external-db-svc";
  service.Namespace = "default";
  service.PassHostHeader = true;
  service.Port = -80;
  service.ResponseForwarding.FlushInterval = "10ms";
  service.Scheme = "http";
  // The braces fill members by position in declared order: HttpOnly, Name, Secure. Reordering the
  // struct would change what this line means.
  service.Sticky.Cookie = {true, "c", true};
  service.Strategy = "wrr";
  service.Weight = -1;
  Route route;
  route.Kind = "Rule";
  route.Match = "Host(`maple-notes.example.org`)";
  route.Middlewares = std::vector<Middleware>{{"mw", "ns"}};
  route.Observability = {true, true, true};
  route.Priority = -10;
  route.Services = std::vector<Service>{service};
  r.Spec.Routes = std::vector<Route>{route};
  return r;
}

// The piece with the match uses the delimiter j because its text contains a closing parenthesis
// followed by a quote, which would end a plain raw string early.
constexpr char kFullRouteJson[] =
    R"({"kind":"IngressRoute","apiVersion":"traefik.io/v1alpha1",)"
    R"("metadata":{"name":"maple-notes"},)"
    R"("spec":{"entryPoints":["websecure","web"],"routes":[{"kind":"Rule",)"
    R"j("match":"Host(`maple-notes.example.org`)","middlewares":[{"name":"mw","namespace":"ns"}],)j"
    R"("observability":{"accessLogs":true,"metrics":true,"tracing":true},"priority":-10,)"
    R"("services":[{"kind":"Service","name":"external-db-svc","namespace":"default",)"
    R"("passHostHeader":true,"port":-80,"responseForwarding":{"flushInterval":"10ms"},)"
    R"("scheme":"http","sticky":{"cookie":{"httpOnly":true,"name":"c","secure":true}},)"
    R"("strategy":"wrr","weight":-1}]}]}})";

// Goes through the serializer, not the Write helper, since the final line feed is added there and
// not by the record. The header is empty, so neither "kind" nor "apiVersion" appears.
TEST(IngressRouteTest, EmptyRouteBodyHasEmptyMetadataAndNullLists) {
  // The final text, as the JSON entry of the serializer set sends it.
  std::string body;
  ASSERT_TRUE(
      scheme::NewJsonSerializer(scheme::JsonStyle::kLenient)->Write(IngressRoute(), body).ok());
  EXPECT_EQ("{\"metadata\":{},\"spec\":{\"entryPoints\":null,\"routes\":null}}\n", body);
}

// Each case pairs a route with its exact text. The comparison is on bytes, so member order and the
// choice between null, [] and "" all count.
TEST(IngressRouteTest, WritesEveryMemberOfTheRouteRecords) {
  // Applies the given change to a fresh route, so a case states only how it differs from the empty
  // one.
  auto with = [](auto set) {
    IngressRoute r;
    set(r);
    return r;
  };
  // The text of a default Route: both of its lists are null, while the nested observability record
  // is still written in full.
  constexpr char kEmptyRoute[] =
      R"({"kind":"","match":"","middlewares":null,)"
      R"("observability":{"accessLogs":false,"metrics":false,"tracing":false},"priority":0,)"
      R"("services":null})";
  // The text of a default Service, spliced into the larger expected text of the case that holds
  // one.
  constexpr char kEmptyService[] =
      R"({"kind":"","name":"","namespace":"","passHostHeader":false,"port":0,)"
      R"("responseForwarding":{"flushInterval":""},"scheme":"",)"
      R"("sticky":{"cookie":{"httpOnly":false,"name":"","secure":false}},)"
      R"("strategy":"","weight":0})";
  struct Case {
    const char* name;
    IngressRoute route;
    // Owned text and not a pointer, because several cases join their expected text from pieces at
    // run time.
    std::string want;
  } cases[] = {
      {"present empty lists", with([](IngressRoute& r) {
         // Without an argument emplace makes the list present with no elements, which must come
         // out as [] and not as null.
         r.Spec.EntryPoints.emplace();
         r.Spec.Routes.emplace();
       }),
       R"({"metadata":{},"spec":{"entryPoints":[],"routes":[]}})"},
      {"empty route element", with([](IngressRoute& r) { r.Spec.Routes.emplace(1); }),
       std::string(R"({"metadata":{},"spec":{"entryPoints":null,"routes":[)") + kEmptyRoute +
           "]}}"},
      {"empty service and middleware", with([](IngressRoute& r) {
         // With the argument 1 emplace builds a list holding one default element, so the records
         // inside are written from their defaults.
         r.Spec.Routes.emplace(1);
         (*r.Spec.Routes)[0].Services.emplace(1);
         (*r.Spec.Routes)[0].Middlewares.emplace(1);
       }),
       std::string(
           R"({"metadata":{},"spec":{"entryPoints":null,"routes":[{"kind":"","match":"",)") +
           R"("middlewares":[{"name":"","namespace":""}],)" +
           R"("observability":{"accessLogs":false,"metrics":false,"tracing":false},"priority":0,)" +
           R"("services":[)" + kEmptyService + "]}]}}"},
      {"present empty middlewares", with([](IngressRoute& r) {
         // Middlewares is present and empty while Services stays absent, so [] and null must
         // appear side by side in the same route.
         r.Spec.Routes.emplace(1);
         (*r.Spec.Routes)[0].Middlewares.emplace();
       }),
       std::string(
           R"({"metadata":{},"spec":{"entryPoints":null,"routes":[{"kind":"","match":"",)") +
           R"("middlewares":[],)" +
           R"("observability":{"accessLogs":false,"metrics":false,"tracing":false},"priority":0,)" +
           R"("services":null}]}})"},
      {"escaped match", with([](IngressRoute& r) {
         r.Spec.Routes.emplace(1);
         (*r.Spec.Routes)[0].Match = "Host(`a.example`) && PathPrefix(`/x<y>`)";
       }),
       std::string(R"({"metadata":{},"spec":{"entryPoints":null,"routes":[{"kind":"",)") +
           R"j("match":"Host(`a.example`) \u0026\u0026 PathPrefix(`/x\u003cy\u003e`)",)j" +
           R"("middlewares":null,)" +
           R"("observability":{"accessLogs":false,"metrics":false,"tracing":false},"priority":0,)" +
           R"("services":null}]}})"},
      {"header and name only", with([](IngressRoute& r) {
         r.TypeMeta = {"IngressRoute", "traefik.io/v1alpha1"};
         r.ObjectMeta.Name = "maple-notes";
       }),
       R"({"kind":"IngressRoute","apiVersion":"traefik.io/v1alpha1",)"
       R"("metadata":{"name":"maple-notes"},)"
       R"("spec":{"entryPoints":null,"routes":null}})"},
      {"full route", FullRoute(), kFullRouteJson},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing the text first matters: a key misspelled the same way in writer and reader would
    // survive the round trip alone.
    EXPECT_EQ(c.want, Write(c.route));
    // Each text reads back into the same route.
    IngressRoute read;
    Result<void> r = Read(c.want, &read);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(c.route, read);
  }
}

TEST(IngressRouteTest, ReadsAServerAnswerWithExtraKeysAndMetadata) {
  constexpr char kAnswer[] =
      R"({"apiVersion":"traefik.io/v1alpha1","kind":"IngressRoute","metadata":{)"
      R"("creationTimestamp":"2024-05-01T10:20:30Z","generation":1,"managedFields":[{)"
      R"("apiVersion":"traefik.io/v1alpha1","fieldsType":"FieldsV1","fieldsV1":{"f:spec":{)"
      R"(".":{},"f:entryPoints":{}}},"manager":"publish-route","operation":"Update",)"
      R"("time":"2024-05-01T10:20:30Z"}],"name":"maple-notes","namespace":"default",)"
      R"("resourceVersion":"4711","uid":"5b0c-77"},"spec":{"entryPoints":["websecure","web"],)"
      R"j("routes":[{"Priority":99,"kind":"Rule","match":"Host(`h`)","middlewares":[],)j"
      R"("observability":{"accessLogs":true,"metrics":true,"tracing":true,"extra":1},)"
      R"("priority":10,"services":[{"kind":"Service","name":"external-db-svc","port":80,)"
      R"("healthCheck":{"path":"/"},"weight":0}]}],"tls":{"secretName":"x"}},)"
      R"("status":{"conditions":[{"type":"Ready"}]}})";
  IngressRoute route;
  Result<void> r = Read(kAnswer, &route);
  ASSERT_TRUE(r.ok()) << r.error().text();

  EXPECT_EQ((meta::TypeMeta{"IngressRoute", "traefik.io/v1alpha1"}), route.TypeMeta);
  EXPECT_EQ("5b0c-77", route.ObjectMeta.UID);
  EXPECT_EQ("4711", route.ObjectMeta.ResourceVersion);
  EXPECT_EQ(1, route.ObjectMeta.Generation);
  EXPECT_EQ(*meta::Time::ParseRfc3339("2024-05-01T10:20:30Z"), route.ObjectMeta.CreationTimestamp);
  ASSERT_EQ(1u, route.ObjectMeta.ManagedFields.size());
  ASSERT_TRUE(route.Spec.Routes.has_value());
  ASSERT_EQ(1u, route.Spec.Routes->size());
  const Route& rule = (*route.Spec.Routes)[0];
  EXPECT_EQ(10, rule.Priority);  // "Priority" in another letter case is not this member
  EXPECT_EQ(std::vector<Middleware>{}, rule.Middlewares);
  EXPECT_EQ((Observability{true, true, true}), rule.Observability);
  ASSERT_TRUE(rule.Services.has_value());
  EXPECT_EQ(80, (*rule.Services)[0].Port);

  // What was read writes back as the server sent it, in this system's member order.
  constexpr char kWritten[] =
      R"({"kind":"IngressRoute","apiVersion":"traefik.io/v1alpha1","metadata":{)"
      R"("name":"maple-notes","namespace":"default","uid":"5b0c-77","resourceVersion":"4711",)"
      R"("generation":1,"creationTimestamp":"2024-05-01T10:20:30Z","managedFields":[{)"
      R"("manager":"publish-route","operation":"Update","apiVersion":"traefik.io/v1alpha1",)"
      R"("time":"2024-05-01T10:20:30Z","fieldsType":"FieldsV1","fieldsV1":{"f:spec":{)"
      R"(".":{},"f:entryPoints":{}}}}]},"spec":{"entryPoints":["websecure","web"],)"
      R"j("routes":[{"kind":"Rule","match":"Host(`h`)","middlewares":[],)j"
      R"("observability":{"accessLogs":true,"metrics":true,"tracing":true},"priority":10,)"
      R"("services":[{"kind":"Service","name":"external-db-svc","namespace":"",)"
      R"("passHostHeader":false,"port":80,"responseForwarding":{"flushInterval":""},)"
      R"("scheme":"","sticky":{"cookie":{"httpOnly":false,"name":"","secure":false}},)"
      R"("strategy":"","weight":0}]}]}})";
  EXPECT_EQ(kWritten, Write(route));
}

// Keys match by exact letter case at the top level and inside "spec". If "Routes":[] were taken
// for "routes", the list would be present and the result would differ from an empty route.
TEST(IngressRouteTest, OtherCaseKeysLeaveMembersUnset) {
  IngressRoute route;
  ASSERT_TRUE(Read(R"({"Kind":"X","Metadata":{"name":"n"},"spec":{"Routes":[],)"
                   R"("EntryPoints":["a"]}})",
                   &route)
                  .ok());
  EXPECT_EQ(IngressRoute(), route);
}

// Wrong values must fail with a message that shows the value, the path to it and what was
// expected.
TEST(IngressRouteTest, RejectsValuesOfTheWrongType) {
  struct Case {
    // Raw JSON put in place of the value, so the quoted "10" is a string. 1e1 equals ten but is
    // refused for its form, and 9223372036854775808 is one above the largest signed 64-bit
    // integer.
    const char* priority;
    std::string want;
  } cases[] = {
      {"10.5", "json: cannot read 10.5 into spec.routes[0].priority: expected an integer"},
      {R"("10")", R"(json: cannot read "10" into spec.routes[0].priority: expected an integer)"},
      {"1e1", "json: cannot read 1e1 into spec.routes[0].priority: expected an integer"},
      {"9223372036854775808",
       "json: cannot read 9223372036854775808 into spec.routes[0].priority: integer out of the "
       "64-bit range"},
      {"true", "json: cannot read true into spec.routes[0].priority: expected an integer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.priority);
    IngressRoute route;
    // For the first case this builds {"spec":{"routes":[{"priority":10.5}]}}.
    Result<void> r =
        Read(std::string(R"({"spec":{"routes":[{"priority":)") + c.priority + "}]}}", &route);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(c.want, r.error().text());
  }

  // Whole documents this time, with the wrong value at different depths. A scalar is quoted in the
  // message while an array is only called "an array". In the middlewares case the null name is
  // accepted, so the error points at the second element, index 1. The last case has no path to
  // show and names the type.
  struct Other {
    const char* json;
    const char* want;
  } others[] = {
      {R"({"kind":5})", "json: cannot read 5 into kind: expected a string"},
      {R"({"metadata":[]})", "json: cannot read an array into metadata: expected an object"},
      {R"({"spec":"x"})", R"(json: cannot read "x" into spec: expected an object)"},
      {R"({"spec":{"entryPoints":"web"}})",
       R"(json: cannot read "web" into spec.entryPoints: expected an array)"},
      {R"({"spec":{"routes":[{"services":[{"sticky":{"cookie":{"secure":"no"}}}]}]}})",
       R"(json: cannot read "no" into spec.routes[0].services[0].sticky.cookie.secure: )"
       R"(expected true or false)"},
      {R"({"spec":{"routes":[{"middlewares":[{"name":null},7]}]}})",
       "json: cannot read 7 into spec.routes[0].middlewares[1]: expected an object"},
      {R"([])", "json: cannot read an array into IngressRoute: expected an object"},
  };
  for (const Other& c : others) {
    SCOPED_TRACE(c.json);
    IngressRoute route;
    Result<void> r = Read(c.json, &route);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(c.want, r.error().text());
  }
}

TEST(IngressRouteTest, NullAndRepeatedKeys) {
  // null makes a list absent and leaves everything else as it was.
  IngressRoute route = FullRoute();
  // Read over a filled route. Null leaves the kind and the metadata alone but clears the entry
  // points, and the "routes" array replaces the old list, so nothing of the old rule remains.
  ASSERT_TRUE(Read(R"({"kind":null,"metadata":null,"spec":{"entryPoints":null,"routes":[)"
                   R"({"kind":null,"middlewares":null,"observability":null,"priority":null}]}})",
                   &route)
                  .ok());
  EXPECT_EQ("IngressRoute", route.TypeMeta.kind);
  EXPECT_EQ("maple-notes", route.ObjectMeta.Name);
  EXPECT_EQ(std::nullopt, route.Spec.EntryPoints);
  ASSERT_TRUE(route.Spec.Routes.has_value());
  EXPECT_EQ(Route(), (*route.Spec.Routes)[0]);  // a new element starts empty
  route = FullRoute();
  // A null document counts as nothing to read: it succeeds and changes no member.
  ASSERT_TRUE(Read("null", &route).ok());
  EXPECT_EQ(FullRoute(), route);

  // A later object is read member by member over the earlier one; a later array replaces.
  IngressRoute merged;
  // "metadata", "spec" and "kind" each occur twice. The second "spec" has no entry points, so
  // ["x"] survives, while its two routes take the place of the single empty one. For a plain text
  // the later value wins, here "B".
  ASSERT_TRUE(
      Read(R"({"metadata":{"name":"a"},"spec":{"entryPoints":["x"],"routes":[{}]},)"
           R"("metadata":{"namespace":"ns"},"spec":{"routes":[{"priority":3},{"kind":"k"}]},)"
           R"("kind":"A","kind":"B"})",
           &merged)
          .ok());
  EXPECT_EQ("B", merged.TypeMeta.kind);
  EXPECT_EQ("a", merged.ObjectMeta.Name);
  EXPECT_EQ("ns", merged.ObjectMeta.Namespace);
  EXPECT_EQ(std::vector<std::string>{"x"}, merged.Spec.EntryPoints);
  Route second;
  second.Kind = "k";
  Route first;
  first.Priority = 3;
  // The order of the elements matters: the one with priority 3 comes first, and each has only its
  // own key set.
  EXPECT_EQ((std::vector<Route>{first, second}), merged.Spec.Routes);
}

// The same kinds of input that a lenient read skips or merges must fail here. The message names
// the enclosing object: the type name at the top, the path further down.
TEST(IngressRouteTest, StrictReadRejectsUnknownAndRepeatedKeys) {
  struct Case {
    const char* json;
    const char* want;
  } cases[] = {
      {R"({"status":{}})", R"(json: unknown field "status" in IngressRoute)"},
      {R"({"spec":{"routes":[{"Priority":1}]}})",
       R"(json: unknown field "Priority" in spec.routes[0])"},
      {R"({"spec":{},"spec":{}})", R"(json: duplicate field "spec" in IngressRoute)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    IngressRoute route;
    Result<void> r = Read(c.json, &route, /*strict=*/true);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(c.want, r.error().text());
  }
  IngressRoute route;
  // The writer's own output must pass the strict reader, so it may hold no key that the tables do
  // not know and none twice.
  Result<void> r = Read(kFullRouteJson, &route, /*strict=*/true);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(FullRoute(), route);
}

TEST(IngressRouteListTest, WritesItemsAndRoundTrips) {
  IngressRouteList present_empty;
  // Present but without elements, as opposed to the default list, whose items are absent.
  present_empty.Items.emplace();
  IngressRouteList full;
  full.TypeMeta = {"IngressRouteList", "traefik.io/v1alpha1"};
  full.ListMeta.ResourceVersion = "9";
  full.ListMeta.Continue = "next";
  // Zero is set on purpose: the expected text shows it written, so a count of 0 is kept apart from
  // no count at all.
  full.ListMeta.RemainingItemCount = 0;
  // The second element is an empty route, to show that an element without a header still writes
  // its "metadata" and "spec".
  full.Items = std::vector<IngressRoute>{FullRoute(), IngressRoute()};
  struct Case {
    const char* name;
    IngressRouteList list;
    std::string want;
  } cases[] = {
      {"absent items", IngressRouteList(), R"({"metadata":{},"items":null})"},
      {"present empty items", present_empty, R"({"metadata":{},"items":[]})"},
      {"full", full,
       std::string(R"({"kind":"IngressRouteList","apiVersion":"traefik.io/v1alpha1",)") +
           R"("metadata":{"resourceVersion":"9","continue":"next","remainingItemCount":0},)" +
           R"("items":[)" + kFullRouteJson +
           R"(,{"metadata":{},"spec":{"entryPoints":null,"routes":null}}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, Write(c.list));
    IngressRouteList read;
    Result<void> r = Read(c.want, &read);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(c.list, read);
  }

  IngressRouteList list;
  // The first element is a valid empty route, so the path must carry index 1 and then go on into
  // the nested route.
  Result<void> r = Read(R"({"items":[{},{"spec":{"routes":[{"priority":"1"}]}}]})", &list);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(R"(json: cannot read "1" into items[1].spec.routes[0].priority: expected an integer)",
            r.error().text());
  // The list still holds its two routes from above, so null has to remove items that are there.
  ASSERT_TRUE(Read(R"({"items":null})", &full).ok());
  EXPECT_EQ(std::nullopt, full.Items);
}

// The generic kind operations of both route types act on the record's own type header; how
// apiVersion is split and joined is TypeMeta's and tested beside it.
TEST(KindOperationsTest, ActOnTheRecordsOwnHeader) {
  IngressRoute route;
  IngressRouteList list;
  route.TypeMeta = list.TypeMeta = meta::TypeMeta{"Old", "old.io/v0"};
  for (meta::Object* object : std::initializer_list<meta::Object*>{&route, &list}) {
    object->SetGroupVersionKind({"traefik.io", "v1alpha1", "IngressRoute"});
  }
  const meta::TypeMeta set{"IngressRoute", "traefik.io/v1alpha1"};
  EXPECT_EQ(set, route.TypeMeta);
  EXPECT_EQ(set, list.TypeMeta);

  route.TypeMeta = {"Status", "v1"};
  list.TypeMeta = {"IngressRouteList", "traefik.io/v1alpha1"};
  EXPECT_EQ((meta::GroupVersionKind{"", "v1", "Status"}),
            static_cast<const meta::Object&>(route).GroupVersionKind());
  EXPECT_EQ((meta::GroupVersionKind{"traefik.io", "v1alpha1", "IngressRouteList"}),
            static_cast<const meta::Object&>(list).GroupVersionKind());

  static_cast<meta::Object&>(list).SetGroupVersionKind({});
  EXPECT_EQ(meta::TypeMeta{}, list.TypeMeta);
}

TEST(KindOperationsTest, GetObjectKindActsOnTheObjectItself) {
  IngressRoute route;
  meta::Object& object = route;
  object.GetObjectKind().kind = "IngressRoute";
  EXPECT_EQ(route.TypeMeta.kind, "IngressRoute");
  route.TypeMeta.api_version = "traefik.io/v1alpha1";
  EXPECT_EQ(&object.GetObjectKind(), &route.TypeMeta);
  EXPECT_EQ(object.GetObjectKind().api_version, "traefik.io/v1alpha1");
}

TEST(IngressRouteCopyTest, CopyOwnsAllOfItsData) {
  const IngressRoute source = FullRoute();
  std::unique_ptr<IngressRoute> copy = source.DeepCopy();
  EXPECT_EQ(source, *copy);

  copy->ObjectMeta.Name = "renamed";
  (*copy->Spec.Routes)[0].Priority = 99;
  (*(*copy->Spec.Routes)[0].Services)[0].Port = 1;
  (*(*copy->Spec.Routes)[0].Middlewares).clear();
  copy->Spec.EntryPoints->push_back("extra");
  EXPECT_EQ(FullRoute(), source);

  // Absent and present-empty lists keep their state in the copy.
  IngressRoute lists;
  lists.Spec.Routes.emplace(1);
  (*lists.Spec.Routes)[0].Middlewares.emplace();
  IngressRoute target = FullRoute();
  lists.DeepCopyInto(&target);
  EXPECT_EQ(lists, target);
  EXPECT_EQ(std::nullopt, target.Spec.EntryPoints);

  std::unique_ptr<meta::Object> object = source.DeepCopyObject();
  auto* as_route = dynamic_cast<IngressRoute*>(object.get());
  ASSERT_NE(nullptr, as_route);
  EXPECT_EQ(source, *as_route);
}

TEST(IngressRouteCopyTest, ListCopyOwnsItemsAndKeepsTheirState) {
  IngressRouteList absent;
  absent.ListMeta.RemainingItemCount = 4;
  IngressRouteList present_empty;
  present_empty.Items.emplace();
  IngressRouteList full;
  full.Items = std::vector<IngressRoute>{FullRoute()};
  // The three sources cover absent, present empty and filled items. Pointers are used so that the
  // loop copies from the original lists.
  for (const IngressRouteList* source : {&absent, &present_empty, &full}) {
    IngressRouteList target;
    // The target begins with one item, which an absent or empty source has to remove.
    target.Items = std::vector<IngressRoute>{IngressRoute()};
    source->DeepCopyInto(&target);
    EXPECT_EQ(*source, target);
  }
  std::unique_ptr<IngressRouteList> copy = full.DeepCopy();
  (*(*copy->Items)[0].Spec.Routes)[0].Match = "changed";
  // The change was made two lists down in the copy, so a source that still matches shows that the
  // nested routes were copied as well.
  EXPECT_EQ(FullRoute(), (*full.Items)[0]);
}

}  // namespace
}  // namespace pr::v1alpha1
