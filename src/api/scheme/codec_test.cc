/*
 * These tests run Encoder and Decoder through the codecs that a SerializerSet hands out over a
 * scheme with the route types, and compare full output texts, full error texts and the state
 * objects are left in. The encoding tests follow an object's header through the call, on success
 * and on failure. The decoding tests cover the three ways a kind is found (the text, the defaults,
 * the target) and what happens when it does not fit the target. Two parts stand outside the
 * fixture: a target of an unregistered type, and ParseGroupVersion on its own.
 */
#include "api/scheme/codec.h"

#include <gtest/gtest.h>

#include "api/meta/status.h"
#include "api/scheme/serializer_set.h"
#include "api/types/v1alpha1/ingressroute.h"
#include "api/types/v1alpha1/register.h"
#include "base/json_reader.h"
#include "base/json_writer.h"

namespace pr::scheme {
namespace {

using v1alpha1::IngressRoute;
using v1alpha1::IngressRouteList;

// The full text of a default-made route. The two unset lists of the spec are written as null and
// not left out, metadata is an empty object, and the closing newline belongs to the encoder's
// output.
constexpr char kEmptyRouteJson[] =
    R"({"kind":"IngressRoute","apiVersion":"traefik.io/v1alpha1","metadata":{},)"
    R"("spec":{"entryPoints":null,"routes":null}})"
    "\n";

// A scheme holding the route types, and the JSON entry's codecs over it.
class CodecTest : public testing::Test {
 protected:
  // The members are initialized before this body runs, so the set is built over the scheme before
  // the route types are added. The tests therefore also rely on the codecs looking types up at
  // call time. EXPECT is used because the ASSERT macros return from the function and cannot be
  // used in a constructor.
  CodecTest() {
    EXPECT_TRUE(v1alpha1::AddToScheme(scheme_).ok());
    json_ = *set_->EntryForMediaType(kMediaTypeJson).value();
  }

  // The default target is the version the route types are registered under; the failure cases pass
  // a version or group that does not fit.
  Encoder RouteEncoder(const meta::GroupVersion& target = v1alpha1::SchemeGroupVersion) const {
    return set_->EncoderForVersion(json_, target);
  }
  Decoder JsonDecoder() const { return set_->DecoderFor(json_); }

  // The scheme is declared before the set because the set is initialized from it. Members are
  // destroyed in reverse order, so the scheme also outlives the set built over it, and the codecs
  // made in a test are gone before both.
  Scheme scheme_{"test-scheme"};
  std::shared_ptr<const SerializerSet> set_ = SerializerSet::New(scheme_);
  SerializerInfo json_;
};

// All rows expect the same text, which shows that the written kind comes from the scheme and the
// target version and not from the header the route arrived with.
TEST_F(CodecTest, EncodeWritesTheRouteKindAndRestoresTheCallersHeader) {
  struct Case {
    meta::TypeMeta before;
    meta::TypeMeta after;
  } cases[] = {
      {{}, {}},
      {{"Other", "other.io/v9"}, {"Other", "other.io/v9"}},
      {{"Other", "v9"}, {"Other", "v9"}},
      // A header that does not split comes back split: the kind kept, apiVersion empty.
      {{"Other", "a/b/c"}, {"Other", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.kind + " " + c.before.api_version);
    IngressRoute route;
    route.TypeMeta = c.before;
    Result<std::string> text = RouteEncoder().Encode(route);
    ASSERT_TRUE(text.ok()) << text.error().text();
    EXPECT_EQ(*text, kEmptyRouteJson);
    // Putting back goes through a split group, version and kind. "other.io/v9" splits and joins to
    // the same text, while "a/b/c" does not split, so its apiVersion ends up empty.
    EXPECT_EQ(route.TypeMeta, c.after);
  }
}

// The three rows stop at different checks: the type is unknown to the scheme, the group is known
// but not in that version, or the group does not belong to the type. The error text tells which
// one was hit.
TEST_F(CodecTest, EncodeFailuresLeaveTheHeaderAsItWas) {
  Scheme empty("empty-scheme");
  auto empty_set = SerializerSet::New(empty);
  struct Case {
    std::string name;
    Encoder encoder;
    std::string want;
  } cases[] = {
      {"route types not registered",
       empty_set->EncoderForVersion(empty_set->entries().front(), v1alpha1::SchemeGroupVersion),
       "no kind is registered for the type publish-route/api/types/v1alpha1.IngressRoute in "
       "scheme \"empty-scheme\""},
      {"another version of the group", RouteEncoder({"traefik.io", "v1"}),
       R"(no kind "IngressRoute" is registered for version "traefik.io/v1" in scheme "test-scheme")"},
      {"another group", RouteEncoder({"example.io", "v1alpha1"}),
       "publish-route/api/types/v1alpha1.IngressRoute is not suitable for converting to "
       "\"example.io/v1alpha1\" in scheme \"test-scheme\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IngressRoute route;
    // This header splits and joins back to the same text, so the check below holds whether the
    // encoder restored the header or never changed it. The a/b/c header at the end of the test
    // tells the two apart.
    route.TypeMeta = {"Other", "other.io/v9"};
    Result<std::string> text = c.encoder.Encode(route);
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().text(), c.want);
    EXPECT_EQ(route.TypeMeta, (meta::TypeMeta{"Other", "other.io/v9"}));
  }
  // The unregistered type is not touched at all, so even an unsplittable header survives.
  IngressRoute route;
  route.TypeMeta = {"Other", "a/b/c"};
  ASSERT_FALSE(
      empty_set->EncoderForVersion(empty_set->entries().front(), v1alpha1::SchemeGroupVersion)
          .Encode(route)
          .ok());
  EXPECT_EQ(route.TypeMeta, (meta::TypeMeta{"Other", "a/b/c"}));
}

TEST_F(CodecTest, EncodeListsAndUnversionedKinds) {
  IngressRouteList list;
  // The list is made present but empty, so it must come out as []. The absent lists in
  // kEmptyRouteJson come out as null.
  list.Items.emplace();
  Result<std::string> text = RouteEncoder().Encode(list);
  ASSERT_TRUE(text.ok()) << text.error().text();
  EXPECT_EQ(*text, R"({"kind":"IngressRouteList","apiVersion":"traefik.io/v1alpha1","metadata":{},)"
                   R"("items":[]})"
                   "\n");

  // An unversioned kind is written under its own kind whatever the target.
  meta::Status status;
  status.StatusValue = meta::kStatusFailure;
  text = RouteEncoder().Encode(status);
  ASSERT_TRUE(text.ok()) << text.error().text();
  EXPECT_EQ(*text, R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Failure"})"
                   "\n");
  // The header was empty before the call, so the Status/v1 header seen in the text existed on the
  // object only while it was being written.
  EXPECT_EQ(status.type_meta, meta::TypeMeta{});
}

// want_header is what the record itself read from the text, which can differ from the kind the
// decoder settled on. In the first row the kind is taken from the route's registration while the
// header stays empty. In the "example.io/" row the group is kept and the version is empty; the
// target's group is traefik.io, so it does not supply one and the decode fails.
TEST_F(CodecTest, DecodeIntoARoute) {
  struct Case {
    std::string name;
    std::string text;
    std::string want_error;  // empty: success
    meta::TypeMeta want_header;
    std::string want_name;  // of the route afterwards; "before" means untouched
  } cases[] = {
      {"no kind and apiVersion", R"({"metadata":{"name":"maple-notes"}})", "", {}, "maple-notes"},
      {"the route's own kind",
       R"({"kind":"IngressRoute","apiVersion":"traefik.io/v1alpha1",)"
       R"("metadata":{"name":"maple-notes"}})",
       "",
       {"IngressRoute", "traefik.io/v1alpha1"},
       "maple-notes"},
      // The kind is found whatever the letter case of its keys.
      {"kind in other letter case",
       R"({"Kind":"Status","APIVERSION":"v1","code":409})",
       "converting (publish-route/api/meta.Status) to "
       "(publish-route/api/types/v1alpha1.IngressRoute): unknown conversion",
       {},
       "before"},
      // The record itself reads exact keys only, so it keeps an empty header.
      {"route kind in other letter case",
       R"({"KIND":"IngressRoute","apiversion":"traefik.io/v1alpha1"})",
       "",
       {},
       "before"},
      {"null", "null", "", {}, "before"},
      {"version not registered",
       R"({"kind":"IngressRoute","apiVersion":"traefik.io/v1","metadata":{"name":"x"}})",
       R"(no kind "IngressRoute" is registered for version "traefik.io/v1" in scheme "test-scheme")",
       {},
       "before"},
      {"a Status answer",
       R"({"kind":"Status","apiVersion":"v1","status":"Failure","message":"no","code":409})",
       "converting (publish-route/api/meta.Status) to "
       "(publish-route/api/types/v1alpha1.IngressRoute): unknown conversion",
       {},
       "before"},
      {"a list answer",
       R"({"kind":"IngressRouteList","apiVersion":"traefik.io/v1alpha1","items":[]})",
       "converting (publish-route/api/types/v1alpha1.IngressRouteList) to "
       "(publish-route/api/types/v1alpha1.IngressRoute): unknown conversion",
       {},
       "before"},
      {"two slashes",
       R"({"kind":"IngressRoute","apiVersion":"traefik.io/v1alpha1/x"})",
       "unexpected GroupVersion string: traefik.io/v1alpha1/x",
       {},
       "before"},
      {"kind not a string",
       R"({"kind":5})",
       "couldn't get version/kind; json parse error: json: cannot read 5 into kind: expected "
       "a string",
       {},
       "before"},
      {"top value not an object",
       "[1]",
       "couldn't get version/kind; json parse error: json: cannot read an array into TypeMeta: "
       "expected an object",
       {},
       "before"},
      {"group without version",
       R"({"kind":"IngressRoute","apiVersion":"example.io/"})",
       R"(Object 'apiVersion' is missing in '{"kind":"IngressRoute","apiVersion":"example.io/"}')",
       {},
       "before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IngressRoute route;
    // The name marks an untouched target: it is still "before" when the text was refused ahead of
    // reading, and also when the text had no metadata to read, as with null.
    route.ObjectMeta.Name = "before";
    Result<Decoded> got = JsonDecoder().Decode(c.text, std::nullopt, &route);
    if (!c.want_error.empty()) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().text(), c.want_error);
    } else {
      ASSERT_TRUE(got.ok()) << got.error().text();
      EXPECT_EQ(got->object, &route);
      EXPECT_EQ(got->owned, nullptr);
      // Every successful row reports the route's kind, including the rows whose text names none
      // and the one whose keys are in another letter case.
      EXPECT_EQ(got->kind, v1alpha1::SchemeGroupVersion.WithKind("IngressRoute"));
    }
    EXPECT_EQ(route.TypeMeta, c.want_header);
    EXPECT_EQ(route.ObjectMeta.Name, c.want_name);
  }
}

TEST_F(CodecTest, DecodeReportsMalformedTextAndReaderFailures) {
  IngressRoute route;
  // The parser is asked first for its own message, so the expectation follows its wording and pins
  // only the prefix the decoder adds.
  Result<JsonValue> parse = ParseJson(R"({"kind":)");
  ASSERT_FALSE(parse.ok());
  Result<Decoded> got = JsonDecoder().Decode(R"({"kind":)", std::nullopt, &route);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text(),
            "couldn't get version/kind; json parse error: " + parse.error().text());

  // The reader's own message comes back unchanged; what was read before it stays.
  got = JsonDecoder().Decode(R"({"metadata":{"name":"a"},"spec":{"routes":[{"priority":10.5}]}})",
                             std::nullopt, &route);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text(),
            R"(json: cannot read 10.5 into spec.routes[0].priority: expected an integer)");
  // The target is not rolled back when reading fails part-way. A caller that reuses an object
  // after a failed decode has to expect a mix of old and new values, unlike a failure to find or
  // match the kind, which leaves the target as it was.
  EXPECT_EQ(route.ObjectMeta.Name, "a");
}

TEST_F(CodecTest, DecodeAServerAnswerWithServerFilledMetadata) {
  // One piece uses the delimiter j because its text holds a parenthesis followed by a quote, which
  // would end a plain raw string early. The answer also has a status member that no check looks
  // at; the decode has to succeed with it there.
  const std::string answer =
      R"({"apiVersion":"traefik.io/v1alpha1","kind":"IngressRoute",)"
      R"("metadata":{"creationTimestamp":"2024-05-01T10:20:30Z","generation":1,)"
      R"("managedFields":[{"apiVersion":"traefik.io/v1alpha1","fieldsType":"FieldsV1",)"
      R"("fieldsV1":{"f:spec":{".":{},"f:entryPoints":{},"f:routes":{}}},)"
      R"("manager":"publish-route","operation":"Update","time":"2024-05-01T10:20:30Z"}],)"
      R"("name":"maple-notes","namespace":"default","resourceVersion":"48213",)"
      R"("uid":"0b4c6f8e-3c1d-4e55-9a57-2f2d8f1f6a10"},)"
      R"("spec":{"entryPoints":["web"],"routes":[{"kind":"Rule",)"
      R"j("match":"Host(`notes.example.com`)","priority":10,"services":[{"name":"maple",)j"
      R"("port":8080}]}]},"status":{"observed":true}})";
  IngressRoute route;
  Result<Decoded> got = JsonDecoder().Decode(answer, std::nullopt, &route);
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(got->object, &route);
  EXPECT_EQ(route.TypeMeta, (meta::TypeMeta{"IngressRoute", "traefik.io/v1alpha1"}));
  const meta::ObjectMeta& meta = route.ObjectMeta;
  EXPECT_EQ(meta.Name, "maple-notes");
  EXPECT_EQ(meta.Namespace, "default");
  EXPECT_EQ(meta.UID, "0b4c6f8e-3c1d-4e55-9a57-2f2d8f1f6a10");
  EXPECT_EQ(meta.ResourceVersion, "48213");
  EXPECT_EQ(meta.Generation, 1);
  EXPECT_EQ(meta.CreationTimestamp, *meta::Time::ParseRfc3339("2024-05-01T10:20:30Z"));
  // The size is asserted before the element is used, and the optionals below are asserted before
  // they are dereferenced, so a wrong decode ends the test instead of reading an absent value.
  ASSERT_EQ(meta.ManagedFields.size(), 1u);
  const meta::ManagedFieldsEntry& entry = meta.ManagedFields[0];
  EXPECT_EQ(entry.Manager, "publish-route");
  EXPECT_EQ(entry.Operation, "Update");
  EXPECT_EQ(entry.FieldsType, "FieldsV1");
  ASSERT_TRUE(entry.FieldsV1.has_value());
  // The field set is held as a JSON value, so it is written back out for the comparison. Its
  // member order and its odd keys, such as "." and "f:spec", have to survive.
  EXPECT_EQ(WriteJsonCompact(*entry.FieldsV1),
            R"({"f:spec":{".":{},"f:entryPoints":{},"f:routes":{}}})");
  ASSERT_TRUE(route.Spec.EntryPoints.has_value());
  EXPECT_EQ(*route.Spec.EntryPoints, std::vector<std::string>{"web"});
  ASSERT_TRUE(route.Spec.Routes.has_value());
  ASSERT_EQ(route.Spec.Routes->size(), 1u);
  EXPECT_EQ((*route.Spec.Routes)[0].Match, "Host(`notes.example.com`)");
  EXPECT_EQ((*route.Spec.Routes)[0].Priority, 10);
  ASSERT_TRUE((*route.Spec.Routes)[0].Services.has_value());
  EXPECT_EQ((*(*route.Spec.Routes)[0].Services)[0].Port, 8080);
}

// With no target there is no registered type to complete the kind from, so only the text and the
// defaults count. {"kind":"Status"} succeeds with the default v1 and fails without a default. The
// route is a registered kind but still fails, because its group has no internal version to convert
// to.
TEST_F(CodecTest, DecodeWithoutTarget) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<meta::GroupVersionKind> defaults;
    std::string want_error;  // empty: a Status comes back
  } cases[] = {
      {"a Status", R"({"kind":"Status","apiVersion":"v1","status":"Failure","code":404})",
       std::nullopt, ""},
      {"a Status naming no version, default v1", R"({"kind":"Status","status":"Failure"})",
       meta::GroupVersionKind{"", "v1", ""}, ""},
      {"a Status naming no version, no default", R"({"kind":"Status"})", std::nullopt,
       R"(Object 'apiVersion' is missing in '{"kind":"Status"}')"},
      {"no kind", R"({"apiVersion":"v1"})", meta::GroupVersionKind{"", "v1", ""},
       R"(Object 'Kind' is missing in '{"apiVersion":"v1"}')"},
      {"a route: no internal version",
       R"({"kind":"IngressRoute","apiVersion":"traefik.io/v1alpha1"})", std::nullopt,
       "no kind \"IngressRoute\" is registered for the internal version of group "
       "\"traefik.io\" in scheme \"test-scheme\""},
      {"an unknown kind", R"({"kind":"Pod","apiVersion":"v1"})", std::nullopt,
       R"(no kind "Pod" is registered for version "v1" in scheme "test-scheme")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Decoded> got = JsonDecoder().Decode(c.text, c.defaults, nullptr);
    if (!c.want_error.empty()) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().text(), c.want_error);
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error().text();
    ASSERT_NE(got->owned, nullptr);
    // The plain pointer refers to the object that `owned` keeps alive, so it is valid only as long
    // as the result is.
    EXPECT_EQ(got->object, got->owned.get());
    // The kind reports v1 although the object's own header is emptied, so the result is where a
    // caller learns what the text described. In the second row that v1 comes from the default.
    EXPECT_EQ(got->kind, (meta::GroupVersionKind{"", "v1", "Status"}));
    const auto* status = dynamic_cast<const meta::Status*>(got->object);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->type_meta, meta::TypeMeta{}) << "taken to the internal version";
    EXPECT_EQ(status->StatusValue, meta::kStatusFailure);
  }
}

// Each missing part is filled on its own, the defaults ahead of the target. For {} the group and
// version come from the default and the kind from the route's registration. For
// {"kind":"IngressRoute"} the default v1 wins over the target's own v1alpha1, so the lookup fails.
TEST_F(CodecTest, DecodeFillsTheKindFromDefaultsThenTheTarget) {
  struct Case {
    std::string text;
    meta::GroupVersionKind defaults;
    std::string want_error;
  } cases[] = {
      // A version of the default's group is completed from the default.
      {R"({"apiVersion":"traefik.io/"})", {"traefik.io", "v1alpha1", "IngressRoute"}, ""},
      {R"({})", {"traefik.io", "v1alpha1", ""}, ""},
      // Another group keeps its empty version, and the target's group does not match it.
      {R"({"apiVersion":"other.io/"})",
       {"traefik.io", "v1alpha1", "IngressRoute"},
       R"(Object 'apiVersion' is missing in '{"apiVersion":"other.io/"}')"},
      {R"({"kind":"IngressRoute"})",
       {"", "v1", ""},
       R"(no kind "IngressRoute" is registered for version "v1" in scheme "test-scheme")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    IngressRoute route;
    Result<Decoded> got = JsonDecoder().Decode(c.text, c.defaults, &route);
    if (c.want_error.empty()) {
      ASSERT_TRUE(got.ok()) << got.error().text();
      EXPECT_EQ(got->kind, v1alpha1::SchemeGroupVersion.WithKind("IngressRoute"));
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().text(), c.want_error);
    }
  }
}

// The scheme is empty, so the route is a target of unregistered type. The kind in the text is then
// not looked up: "Anything" in "x.io/v3" is registered nowhere, yet it is read and kept in the
// header.
TEST(CodecUnregisteredTargetTest, ReadsStraightIntoTheTarget) {
  Scheme empty("empty-scheme");
  auto set = SerializerSet::New(empty);
  IngressRoute route;
  Result<Decoded> got = set->DecoderFor(set->entries().front())
                            .Decode(R"({"kind":"Anything","apiVersion":"x.io/v3",)"
                                    R"("metadata":{"name":"n"}})",
                                    std::nullopt, &route);
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(got->object, &route);
  EXPECT_EQ(route.TypeMeta, (meta::TypeMeta{"Anything", "x.io/v3"}));
  EXPECT_EQ(route.ObjectMeta.Name, "n");
}

// A single "/" counts as empty, but "//" has two separators and fails. "/v1" gives the same result
// as "v1", an empty group, so the two texts cannot be told apart after splitting. For the failing
// rows only the error text is compared.
TEST(ParseGroupVersionTest, SplitsApiVersionTexts) {
  struct Case {
    std::string text;
    meta::GroupVersion want;
    std::string want_error;
  } cases[] = {
      {"", {}, ""},
      {"/", {}, ""},
      {"v1", {"", "v1"}, ""},
      {"traefik.io/v1alpha1", {"traefik.io", "v1alpha1"}, ""},
      {"traefik.io/", {"traefik.io", ""}, ""},
      {"/v1", {"", "v1"}, ""},
      {"a/b/c", {}, "unexpected GroupVersion string: a/b/c"},
      {"//", {}, "unexpected GroupVersion string: //"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<meta::GroupVersion> got = ParseGroupVersion(c.text);
    if (c.want_error.empty()) {
      ASSERT_TRUE(got.ok()) << got.error().text();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().text(), c.want_error);
    }
  }
}

}  // namespace
}  // namespace pr::scheme
