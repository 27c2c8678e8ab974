/*
 * Exercises the scheme through four small record types, checking registration, lookup, object
 * creation, defaulting, conversion and the choice of a kind for a target version. Each test fills
 * a scheme of its own, so no registration carries over to another test. Error texts are compared
 * in full wherever they do not depend on the standard library, which pins the wording and the type
 * names in them. The conflicts that end the process are checked last, in child processes.
 */
#include "api/scheme/scheme.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/meta/value_object.h"
#include "base/json_writer.h"

namespace pr::scheme {
namespace {

// Shared by Widget and Gadget, whose names in messages are this path, a dot and the type name, as
// in publish-route/api/scheme/testing.Widget.
constexpr std::string_view kTestPath = "publish-route/api/scheme/testing";

// Small records of the kind the scheme handles: plain values with a header and one member.
class Widget : public meta::ValueObject<Widget> {
 public:
  static constexpr std::string_view kTypeName = "Widget";
  static constexpr std::string_view kPackagePath = kTestPath;
  // The value the conversion and defaulting tests follow from one object to another.
  std::string Color;
  void WriteJson(JsonWriter& out) const override {
    out.BeginObject();
    out.Key("color");
    out.String(Color);
    out.EndObject();
  }
  // Reads nothing and reports success, as no test here parses JSON.
  Result<void> ReadJson(const JsonValue&, const meta::ReadOptions&) override { return Ok(); }
};

// The same kind name in a second version of the group, as a type of its own.
class WidgetV2 : public meta::ValueObject<WidgetV2> {
 public:
  // Equal to Widget's name, so AddKnownTypes gives both the same kind. The different package path
  // is what tells the two types apart in messages.
  static constexpr std::string_view kTypeName = "Widget";
  static constexpr std::string_view kPackagePath = "publish-route/api/scheme/testing/v2";
  std::string Colour;
  void WriteJson(JsonWriter&) const override {}
  Result<void> ReadJson(const JsonValue&, const meta::ReadOptions&) override { return Ok(); }
};

// A record without DeepCopyInto: it gets no self-conversion.
class Gadget : public meta::Object {
 public:
  static constexpr std::string_view kTypeName = "Gadget";
  static constexpr std::string_view kPackagePath = kTestPath;
  // Held directly in the record, so tests can set the header here and read back what the scheme
  // did to it.
  meta::TypeMeta type_meta;
  meta::TypeMeta& GetObjectKind() override { return type_meta; }
  const meta::TypeMeta& GetObjectKind() const override { return type_meta; }
  std::unique_ptr<meta::Object> DeepCopyObject() const override {
    // The copy constructor carries type_meta along, so a copy keeps the header of its source.
    return std::make_unique<Gadget>(*this);
  }
  void WriteJson(JsonWriter&) const override {}
  Result<void> ReadJson(const JsonValue&, const meta::ReadOptions&) override { return Ok(); }
};

// An unversioned kind named like Widget, to clash with it.
class OtherWidget : public meta::ValueObject<OtherWidget> {
 public:
  static constexpr std::string_view kTypeName = "Widget";
  static constexpr std::string_view kPackagePath = "publish-route/api/scheme/other";
  void WriteJson(JsonWriter&) const override {}
  Result<void> ReadJson(const JsonValue&, const meta::ReadOptions&) override { return Ok(); }
};

// Gadget is in the program's table of names; OtherWidget is not.
PR_RECORD_TYPE_NAMES(kTestTypeNames) = {RecordTypeNameOf<Gadget>()};

// kV1 and kV2 share a group, which lets an object of one version be taken to the other. The empty
// group of kMetaV1 leaves no slash in the written form: headers read "v1" there, but
// "example.io/v1" for kV1.
const meta::GroupVersion kV1{"example.io", "v1"};
const meta::GroupVersion kV2{"example.io", "v2"};
const meta::GroupVersion kMetaV1{"", "v1"};

TEST(SchemeTest, RegistersKindsByTypeNameInOrderAndRepeatsChangeNothing) {
  Scheme scheme("test-scheme");
  scheme.AddKnownTypes<Widget, Gadget>(kV1);
  // Puts Widget under a second kind whose name is not its own type name, so one type has two kinds
  // in two versions.
  scheme.AddKnownTypeWithName<Widget>(kV2.WithKind("Gizmo"));
  SchemeContents first = scheme.Contents();

  scheme.AddKnownTypes<Widget, Gadget>(kV1);
  scheme.AddKnownTypeWithName<Widget>(kV2.WithKind("Gizmo"));
  // The contents compare kinds in their order too, so a repeat that appended to a type's list
  // would show up here.
  EXPECT_EQ(scheme.Contents(), first);

  EXPECT_EQ(first.known_types,
            (std::map<meta::GroupVersionKind, std::string>{
                {kV1.WithKind("Widget"), "publish-route/api/scheme/testing.Widget"},
                {kV1.WithKind("Gadget"), "publish-route/api/scheme/testing.Gadget"},
                {kV2.WithKind("Gizmo"), "publish-route/api/scheme/testing.Widget"},
            }));
  Widget widget;
  Result<ObjectKinds> kinds = scheme.KindsOf(widget);
  ASSERT_TRUE(kinds.ok()) << kinds.error().text();
  // The order is that of registration. It matters because the scheme falls back on the first
  // fitting kind of this list.
  EXPECT_EQ(kinds->kinds,
            (std::vector<meta::GroupVersionKind>{kV1.WithKind("Widget"), kV2.WithKind("Gizmo")}));
  EXPECT_FALSE(kinds->unversioned);
  EXPECT_TRUE(scheme.Recognizes(kV2.WithKind("Gizmo")));
  // Widget has a kind in v2, but as Gizmo: the lookup takes group, version and kind together.
  EXPECT_FALSE(scheme.Recognizes(kV2.WithKind("Widget")));
  // Only the type with DeepCopyInto has the self-conversion.
  EXPECT_EQ(
      first.conversions,
      (std::set<std::pair<std::string, std::string>>{
          {"publish-route/api/scheme/testing.Widget", "publish-route/api/scheme/testing.Widget"}}));
}

TEST(SchemeTest, KindsOfAnUnregisteredTypeNamesItAndTheScheme) {
  // A scheme names the types it does not hold by the program's table of names, else by the
  // compiler's name.
  Scheme scheme("test-scheme");
  // The scheme is empty, so Gadget's name can come only from the program's table.
  Result<ObjectKinds> kinds = scheme.KindsOf(Gadget());
  ASSERT_FALSE(kinds.ok());
  EXPECT_EQ(kinds.error().text(),
            "no kind is registered for the type publish-route/api/scheme/testing.Gadget in "
            "scheme \"test-scheme\"");
  // OtherWidget is in neither the scheme nor the table, so the message shows its C++ name,
  // anonymous namespace included.
  kinds = scheme.KindsOf(OtherWidget());
  ASSERT_FALSE(kinds.ok());
  EXPECT_EQ(kinds.error().text(),
            "no kind is registered for the type pr::scheme::(anonymous namespace)::OtherWidget in "
            "scheme \"test-scheme\"");
}

TEST(SchemeTest, SelfConversionCopiesAndClearsTheTargetHeader) {
  Scheme scheme;
  scheme.AddKnownTypes<Widget, Gadget>(kV1);
  Widget in;
  in.Color = "teal";
  in.SetGroupVersionKind(kV1.WithKind("Widget"));
  Widget out;
  // A header left over from earlier use, so the check below proves that the conversion clears it
  // and not merely that it was empty from the start.
  out.type_meta = {"Stale", "stale/v0"};
  ASSERT_TRUE(scheme.Convert(in, &out).ok());
  EXPECT_EQ(out.Color, "teal");
  EXPECT_EQ(out.type_meta, meta::TypeMeta{});
  EXPECT_EQ(in.type_meta, (meta::TypeMeta{"Widget", "example.io/v1"}));

  // Gadget is registered like Widget, yet even a conversion to its own type fails, because
  // registration found no DeepCopyInto to build one from.
  Gadget g1, g2;
  Result<void> r = scheme.Convert(g1, &g2);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(),
            "converting (publish-route/api/scheme/testing.Gadget) to "
            "(publish-route/api/scheme/testing.Gadget): unknown conversion");
}

TEST(SchemeTest, ConversionsAreKeyedByTypePairAndReplaced) {
  Scheme scheme;
  // Counts runs of the first function only. It must stay 0, since the second registration replaces
  // that function before anything is converted.
  int calls = 0;
  ASSERT_TRUE((scheme.AddConversionFunc<Widget, WidgetV2>([&](const Widget& in,
                                                              WidgetV2* out) -> Result<void> {
                ++calls;
                out->Colour = in.Color;
                return Ok();
              })).ok());
  ASSERT_TRUE((scheme.AddConversionFunc<Widget, WidgetV2>([](const Widget& in,
                                                             WidgetV2* out) -> Result<void> {
                out->Colour = in.Color + "!";
                return Ok();
              })).ok());
  Widget in;
  in.Color = "red";
  WidgetV2 out;
  ASSERT_TRUE(scheme.Convert(in, &out).ok());
  EXPECT_EQ(out.Colour, "red!");
  EXPECT_EQ(calls, 0);

  // The reverse pair is a different key. Plain values convert by their static types.
  Result<void> back = scheme.Convert(out, &in);
  ASSERT_FALSE(back.ok());
  EXPECT_EQ(back.error().text(),
            "converting (publish-route/api/scheme/testing/v2.Widget) to "
            "(publish-route/api/scheme/testing.Widget): unknown conversion");
  // Nothing noted a name for int or std::string in this scheme, so both are named by the compiler.
  // The spelling of std::string differs between standard libraries, so only the end of the message
  // is compared.
  int number = 0;
  Result<void> plain = scheme.ConvertValue(std::string("7"), &number);
  ASSERT_FALSE(plain.ok());
  EXPECT_THAT(plain.error().text(), testing::EndsWith(") to (int): unknown conversion"));

  // nullptr becomes an empty std::function, which is refused before anything is stored. The names
  // in the message come from the template arguments, so neither type needs to be registered.
  Result<void> empty = scheme.AddConversionFunc<Widget, Gadget>(nullptr);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().text(),
            "registering the conversion (publish-route/api/scheme/testing.Widget) to "
            "(publish-route/api/scheme/testing.Gadget): no function given");
  EXPECT_EQ(scheme.Contents().conversions.count({"publish-route/api/scheme/testing.Widget",
                                                 "publish-route/api/scheme/testing.Gadget"}),
            0u);
}

// Covers the order of lookups in New: the exact kind, then the unversioned kind by name alone,
// then the two forms of the error.
TEST(SchemeTest, NewByKind) {
  Scheme scheme("test-scheme");
  scheme.AddKnownTypes<Widget>(kV1);
  // Gadget is registered once, under the empty group and v1, yet the table below makes it for
  // any.io/v9 as well.
  scheme.AddUnversionedTypes<Gadget>(kMetaV1);

  struct Case {
    meta::GroupVersionKind gvk;
    const std::type_info* want_type;  // null: a failure with want_error
    std::string want_error;
  } cases[] = {
      {kV1.WithKind("Widget"), &typeid(Widget), ""},
      // An unversioned kind is made whatever the group and version.
      {{"any.io", "v9", "Gadget"}, &typeid(Gadget), ""},
      {kV2.WithKind("Widget"), nullptr,
       R"(no kind "Widget" is registered for version "example.io/v2" in scheme "test-scheme")"},
      {{"", "v1", "Widget"},
       nullptr,
       R"(no kind "Widget" is registered for version "v1" in scheme "test-scheme")"},
      {{"example.io", meta::kInternalVersion, "Widget"},
       nullptr,
       "no kind \"Widget\" is registered for the internal version of group \"example.io\" in "
       "scheme \"test-scheme\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gvk.String());
    Result<std::unique_ptr<meta::Object>> made = scheme.New(c.gvk);
    if (c.want_type == nullptr) {
      ASSERT_FALSE(made.ok());
      EXPECT_EQ(made.error().text(), c.want_error);
      // Failure cases end here, since there is no object to look at.
      continue;
    }
    ASSERT_TRUE(made.ok()) << made.error().text();
    // The first * opens the result and the second the pointer, so typeid sees the object itself
    // and gives its dynamic type.
    EXPECT_EQ(std::type_index(typeid(**made)), std::type_index(*c.want_type));
    // New does not write the kind it was asked for into the header. Callers that need it there set
    // it afterwards, as SetKindForVersion does.
    EXPECT_EQ((*made)->GetObjectKind(), meta::TypeMeta{}) << "a new object is empty";
  }
}

TEST(SchemeTest, DefaultingRunsOnlyForItsType) {
  Scheme scheme;
  scheme.AddTypeDefaultingFunc<Widget>([](Widget* w) {
    // Fills the color only when it is empty, so the grey seen below shows that the function ran on
    // this very object.
    if (w->Color.empty()) w->Color = "grey";
  });
  Widget widget;
  scheme.Default(&widget);
  EXPECT_EQ(widget.Color, "grey");
  Gadget gadget;
  scheme.Default(&gadget);  // no function: nothing happens
  EXPECT_EQ(gadget.type_meta, meta::TypeMeta{});
}

// Runs each outcome of the choice of kind: an exact match, an unversioned object, a new converted
// object, a version without a type, and a foreign group. The header set beforehand shows which
// object was written and that failures write none.
TEST(SchemeTest, SetKindForVersion) {
  Scheme scheme("test-scheme");
  scheme.AddKnownTypes<Widget>(kV1);
  scheme.AddKnownTypes<WidgetV2>(kV2);
  scheme.AddKnownTypes<Gadget>(kV1);
  // Gadget now has v1 and v3, so asking for v3 must pass over the kind registered first.
  scheme.AddKnownTypes<Gadget>({"example.io", "v3"});
  // Makes "Widget" an unversioned kind next to the versioned Widget types, which is no conflict.
  // From here on New answers an unregistered version of Widget with an OtherWidget, so the unknown
  // version case uses Gadget to reach the error of New.
  scheme.AddUnversionedTypes<OtherWidget>(kMetaV1);
  // Needed for the Widget case with target v2: its only kind is v1, so the scheme builds the v2
  // Widget, makes a WidgetV2 for it and fills that with this function.
  ASSERT_TRUE((scheme.AddConversionFunc<Widget, WidgetV2>([](const Widget& in,
                                                             WidgetV2* out) -> Result<void> {
                out->Colour = in.Color;
                return Ok();
              })).ok());

  struct Case {
    std::string name;
    std::function<std::unique_ptr<meta::Object>()> make;
    // For the unversioned case this is other.io/v7, which the scheme ignores in favor of the
    // kind's own v1.
    meta::GroupVersion target;
    meta::TypeMeta want_header;  // of the object given back
    bool want_new;         // a converted new object rather than the caller's
    // Empty when the case should succeed; the header and want_new are then checked instead.
    std::string want_error;
  } cases[] = {
      {"exact group and version",
       [] { return std::make_unique<Gadget>(); },
       {"example.io", "v3"},
       {"Gadget", "example.io/v3"},
       false,
       ""},
      {"unversioned takes its first kind",
       [] { return std::make_unique<OtherWidget>(); },
       {"other.io", "v7"},
       {"Widget", "v1"},
       false,
       ""},
      {"same group, version of another type",
       [] { return std::make_unique<Widget>(); },
       kV2,
       {"Widget", "example.io/v2"},
       true,
       ""},
      {"same group, unknown version",
       [] { return std::make_unique<Gadget>(); },
       {"example.io", "v9"},
       {},
       false,
       R"(no kind "Gadget" is registered for version "example.io/v9" in scheme "test-scheme")"},
      {"other group",
       [] { return std::make_unique<Widget>(); },
       {"other.io", "v1"},
       {},
       false,
       "publish-route/api/scheme/testing.Widget is not suitable for converting to "
       "\"other.io/v1\" in scheme \"test-scheme\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<meta::Object> obj = c.make();
    // A header no case asks for, so a changed one can be told from an untouched one.
    obj->GetObjectKind() = {"Before", "before/v0"};
    Result<VersionedObject> got = scheme.SetKindForVersion(obj.get(), c.target);
    if (!c.want_error.empty()) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().text(), c.want_error);
      // Both kinds of failure, in choosing a kind and in New, must leave the caller's header
      // alone.
      EXPECT_EQ(obj->GetObjectKind(), (meta::TypeMeta{"Before", "before/v0"}));
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(got->object->GetObjectKind(), c.want_header);
    EXPECT_EQ(got->owned != nullptr, c.want_new);
    if (c.want_new) {
      // The result owns the new object, and the caller's object keeps its old header because only
      // the new one is marked.
      EXPECT_EQ(got->object, got->owned.get());
      EXPECT_EQ(obj->GetObjectKind(), (meta::TypeMeta{"Before", "before/v0"}));
    } else {
      // Marked in place: the result points at the caller's object, which obj still owns.
      EXPECT_EQ(got->object, obj.get());
    }
  }
}

// Goes through three states: an unversioned object, a versioned one without an internal kind, and
// the same type once that kind is registered.
TEST(SchemeTest, ToInternalVersion) {
  Scheme scheme("test-scheme");
  scheme.AddKnownTypes<Widget>(kV1);
  scheme.AddUnversionedTypes<Gadget>(kMetaV1);

  Gadget gadget;
  gadget.type_meta = {"Gadget", "v1"};
  // No internal kind of Gadget is needed, as an unversioned object just has its header cleared.
  Result<VersionedObject> unversioned = scheme.ToInternalVersion(&gadget);
  ASSERT_TRUE(unversioned.ok()) << unversioned.error().text();
  EXPECT_EQ(unversioned->object, &gadget);
  EXPECT_EQ(gadget.type_meta, meta::TypeMeta{});

  Widget widget;
  // Widget is known only as v1, so the scheme asks New for the internal Widget of example.io.
  // Neither that kind nor an unversioned Widget exists here, hence the error.
  Result<VersionedObject> versioned = scheme.ToInternalVersion(&widget);
  ASSERT_FALSE(versioned.ok());
  EXPECT_EQ(versioned.error().text(),
            "no kind \"Widget\" is registered for the internal version of group \"example.io\" "
            "in scheme \"test-scheme\"");

  // With an internal kind registered for the type, the header is cleared in place.
  scheme.AddKnownTypeWithName<Widget>({"example.io", meta::kInternalVersion, "Widget"});
  widget.type_meta = {"Widget", "example.io/v1"};
  Result<VersionedObject> internal = scheme.ToInternalVersion(&widget);
  ASSERT_TRUE(internal.ok()) << internal.error().text();
  EXPECT_EQ(widget.type_meta, meta::TypeMeta{});
}

// Each statement runs in a child process, since Panic ends the process it is called in. The
// matchers compare the child's whole standard error, so other output there would fail the test.
TEST(SchemeDeathTest, RegistrationConflictsAbort) {
  // In this style the child starts the test program afresh and runs only this test up to the
  // statement, instead of going on from a fork of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Scheme scheme("test-scheme");
        scheme.AddKnownTypeWithName<Widget>({"example.io", "", "Widget"});
      },
      testing::ExitedWithCode(2),
      testing::Eq("panic: version is required on all types: example.io/, Kind=Widget "
                  "publish-route/api/scheme/testing.Widget\n"));
  // Both calls name the kind example.io/v1 Widget but with different types. The message must list
  // the type registered first as old.
  EXPECT_EXIT(
      {
        Scheme scheme("test-scheme");
        scheme.AddKnownTypes<Widget>(kV1);
        scheme.AddKnownTypeWithName<Gadget>(kV1.WithKind("Widget"));
      },
      testing::ExitedWithCode(2),
      testing::Eq("panic: Double registration of different types for example.io/v1, "
                  "Kind=Widget: old=publish-route/api/scheme/testing.Widget, "
                  "new=publish-route/api/scheme/testing.Gadget in scheme \"test-scheme\"\n"));
  // The versions v1 and v2 make these two different kinds, so both pass as known types. The clash
  // arises only in the unversioned kinds, where the name Widget alone is the key.
  EXPECT_EXIT(
      {
        Scheme scheme("test-scheme");
        scheme.AddUnversionedTypes<Widget>(kMetaV1);
        scheme.AddUnversionedTypes<OtherWidget>({"", "v2"});
      },
      testing::ExitedWithCode(2),
      testing::Eq("panic: publish-route/api/scheme/other.Widget has already been registered "
                  "as unversioned kind \"Widget\" - kind name must be unique in scheme "
                  "\"test-scheme\"\n"));
}

}  // namespace
}  // namespace pr::scheme
