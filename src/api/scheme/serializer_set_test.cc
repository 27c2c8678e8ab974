/*
 * Checks the serializer set through real IngressRoute records: the table and its lookup, the exact
 * text of the JSON and YAML writers, strict against lenient reading, and the protobuf entry's
 * errors. The fixture registers the v1alpha1 types in a scheme of its own and builds one set over
 * it. Tests take codecs from the set, or build an Encoder or Decoder directly when they need the
 * pretty writer or the strict reader. The last test calls WriteJsonPretty without a scheme.
 */
#include "api/scheme/serializer_set.h"

#include <gtest/gtest.h>

#include "api/meta/status.h"
#include "api/scheme/serializers.h"
#include "api/types/v1alpha1/ingressroute.h"
#include "api/types/v1alpha1/register.h"

namespace pr::scheme {
namespace {

using v1alpha1::IngressRoute;

class SerializerSetTest : public testing::Test {
 protected:
  // Members are initialized before this body runs, so set_ already exists while the types are
  // being registered. That works because the set keeps a pointer to the scheme and does not copy
  // it.
  SerializerSetTest() { EXPECT_TRUE(v1alpha1::AddToScheme(scheme_).ok()); }

  // Only for media types the set holds, since the lookup result is unwrapped without a check. The
  // reference points into set_.
  const SerializerInfo& Entry(std::string_view media_type) const {
    return *set_->EntryForMediaType(media_type).value();
  }

  // Must stay declared above set_: the set is built from this scheme, and reverse destruction
  // order keeps the scheme alive until the set is released.
  Scheme scheme_{"test-scheme"};
  std::shared_ptr<const SerializerSet> set_ = SerializerSet::New(scheme_);
};

TEST_F(SerializerSetTest, HoldsJsonYamlAndProtobufInOrder) {
  struct Want {
    std::string media_type, type, subtype;
    bool text, pretty, strict;
  } want[] = {
      {"application/json", "application", "json", true, true, true},
      {"application/yaml", "application", "yaml", true, false, true},
      {"application/vnd.kubernetes.protobuf", "application", "vnd.kubernetes.protobuf", false,
       false, true},
  };
  // An assertion and not an expectation, because the loop below indexes both tables with the same
  // counter.
  ASSERT_EQ(set_->entries().size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(want[i].media_type);
    const SerializerInfo& entry = set_->entries()[i];
    EXPECT_EQ(entry.media_type, want[i].media_type);
    EXPECT_EQ(entry.media_type_type, want[i].type);
    EXPECT_EQ(entry.media_type_subtype, want[i].subtype);
    EXPECT_EQ(entry.encodes_as_text, want[i].text);
    EXPECT_NE(entry.serializer, nullptr);
    EXPECT_EQ(entry.pretty_serializer != nullptr, want[i].pretty);
    EXPECT_EQ(entry.strict_serializer != nullptr, want[i].strict);
  }
}

TEST_F(SerializerSetTest, EntryForMediaType) {
  struct Case {
    std::string media_type;
    int want_index;  // -1: failure
    std::string want_error;
  } cases[] = {
      {"application/json", 0, ""},
      {"application/yaml", 1, ""},
      {"application/vnd.kubernetes.protobuf", 2, ""},
      {"", 0, ""},
      {"application/cbor", -1, "no serializers registered for application/cbor"},
      // Exact match only: parameters and other letter cases are not this set's business.
      {"application/json; charset=utf-8", -1,
       "no serializers registered for application/json; charset=utf-8"},
      {"Application/JSON", -1, "no serializers registered for Application/JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.media_type);
    Result<const SerializerInfo*> got = set_->EntryForMediaType(c.media_type);
    if (c.want_index < 0) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().text(), c.want_error);
    } else {
      ASSERT_TRUE(got.ok()) << got.error().text();
      // Compares addresses, so the lookup has to return the set's own entry; a copy with equal
      // fields would fail.
      EXPECT_EQ(*got, &set_->entries()[static_cast<size_t>(c.want_index)]);
    }
  }
}

TEST_F(SerializerSetTest, PrettyWriterIndentsWithoutFinalLineFeed) {
  IngressRoute route;
  route.ObjectMeta.Name = "maple-notes";
  // A list that is set but empty is written as [], while the lists left unset inside the route
  // below come out as null.
  route.Spec.EntryPoints.emplace();
  route.Spec.Routes.emplace(1);
  // EncoderForVersion uses the entry's compact writer, so the pretty one has to be passed to an
  // Encoder by hand.
  Encoder pretty(scheme_, Entry(kMediaTypeJson).pretty_serializer, v1alpha1::SchemeGroupVersion);
  Result<std::string> text = pretty.Encode(route);
  ASSERT_TRUE(text.ok()) << text.error().text();
  EXPECT_EQ(*text, R"({
  "kind": "IngressRoute",
  "apiVersion": "traefik.io/v1alpha1",
  "metadata": {
    "name": "maple-notes"
  },
  "spec": {
    "entryPoints": [],
    "routes": [
      {
        "kind": "",
        "match": "",
        "middlewares": null,
        "observability": {
          "accessLogs": false,
          "metrics": false,
          "tracing": false
        },
        "priority": 0,
        "services": null
      }
    ]
  }
})");
}

// Each text is read twice, and only the strict reader may refuse it. Neither text has a kind or
// apiVersion, so the lenient read also shows that the target record is enough to settle the type.
TEST_F(SerializerSetTest, StrictReaderRefusesUnknownAndRepeatedKeys) {
  Decoder strict(scheme_, Entry(kMediaTypeJson).strict_serializer);
  Decoder lenient = set_->DecoderFor(Entry(kMediaTypeJson));
  struct Case {
    std::string text;
    std::string want_strict_error;
  } cases[] = {
      {R"({"metadata":{"name":"a"},"status":{}})",
       R"(json: unknown field "status" in IngressRoute)"},
      {R"({"metadata":{"name":"a"},"metadata":{"name":"b"}})",
       R"(json: duplicate field "metadata" in IngressRoute)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    IngressRoute route;
    Result<Decoded> got = strict.Decode(c.text, std::nullopt, &route);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().text(), c.want_strict_error);
    // A fresh record keeps whatever the failed strict read left behind out of the lenient read.
    IngressRoute lenient_route;
    EXPECT_TRUE(lenient.Decode(c.text, std::nullopt, &lenient_route).ok());
  }
}

TEST_F(SerializerSetTest, YamlEntryWritesAndReadsTheJsonForm) {
  IngressRoute route;
  route.ObjectMeta.Name = "maple-notes";
  route.Spec.EntryPoints = std::vector<std::string>{"web"};
  Encoder yaml = set_->EncoderForVersion(Entry(kMediaTypeYaml), v1alpha1::SchemeGroupVersion);
  Result<std::string> text = yaml.Encode(route);
  ASSERT_TRUE(text.ok()) << text.error().text();
  EXPECT_EQ(*text,
            "kind: IngressRoute\n"
            "apiVersion: traefik.io/v1alpha1\n"
            "metadata:\n"
            "  name: maple-notes\n"
            "spec:\n"
            "  entryPoints:\n"
            "  - web\n"
            "  routes: null\n");

  IngressRoute back;
  Result<Decoded> got = set_->DecoderFor(Entry(kMediaTypeYaml)).Decode(*text, std::nullopt, &back);
  ASSERT_TRUE(got.ok()) << got.error().text();
  // The decoded record carries the header found in the text, but route was never given one.
  // Equality includes TypeMeta, so the header is filled in before comparing.
  route.TypeMeta = {"IngressRoute", "traefik.io/v1alpha1"};
  EXPECT_EQ(back, route);

  Result<Decoded> bad =
      set_->DecoderFor(Entry(kMediaTypeYaml)).Decode("kind: [unclosed", std::nullopt, &back);
  ASSERT_FALSE(bad.ok());
  // rfind with position 0 is a prefix test: it gives 0 only if the text starts with this string.
  // The YAML parser's own wording after it is left open.
  EXPECT_EQ(bad.error().text().rfind("couldn't get version/kind; json parse error: yaml: ", 0), 0u)
      << bad.error().text();
}

TEST_F(SerializerSetTest, ProtobufEntryHasNoRecordForms) {
  const SerializerInfo& protobuf = Entry(kMediaTypeProtobuf);
  IngressRoute route;
  Result<std::string> text =
      set_->EncoderForVersion(protobuf, v1alpha1::SchemeGroupVersion).Encode(route);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().text(),
            "protobuf: publish-route/api/types/v1alpha1.IngressRoute has no protobuf form and "
            "cannot be encoded");
  EXPECT_EQ(route.TypeMeta, meta::TypeMeta{}) << "the header is restored after the failed write";

  // The length is given explicitly because the literal holds a NUL: without it the view would end
  // after "k8s" at 3 bytes, and the error below would not say 5.
  const std::string_view envelope("k8s\0\n", 5);
  Result<Decoded> got = set_->DecoderFor(protobuf).Decode(envelope, std::nullopt, &route);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text(),
            "couldn't get version/kind; json parse error: protobuf: no record type has a "
            "protobuf form; 5 bytes of protobuf cannot be decoded");
}

TEST(WriteJsonPrettyTest, EmptyContainersAndScalars) {
  JsonValue value = JsonValue::Object({
      {"a", JsonValue::Object()},
      {"b", JsonValue::Array()},
      {"c", JsonValue::Array({JsonValue::Number("-1"), JsonValue::String("<&>")})},
  });
  EXPECT_EQ(WriteJsonPretty(value),
            "{\n  \"a\": {},\n  \"b\": [],\n  \"c\": [\n    -1,\n    \"\\u003c\\u0026\\u003e\"\n"
            "  ]\n}");
  EXPECT_EQ(WriteJsonPretty(JsonValue::Null()), "null");
}

}  // namespace
}  // namespace pr::scheme
