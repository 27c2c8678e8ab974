/*
 * Checks the JSON form of object and list metadata in both directions. Two small templates write
 * any record to text and read text over a record, and a fully filled sample with its exact JSON
 * text anchors the round trip. Further tests cover what is left out, how null and partial input
 * change a filled record, and the path and reason in each error.
 */
#include "api/meta/object_meta.h"

#include <gtest/gtest.h>

#include <string>

#include "api/meta/list_meta.h"
#include "base/json_reader.h"

namespace pr::meta {
namespace {

template <class R>
std::string Write(const R& record) {
  JsonWriter w;
  record.WriteJson(w);
  return w.Take();
}

// Reads leniently, over whatever out already holds. The context steps into "metadata" first, so
// errors read metadata.generation, as they would inside a full object; the outer name "Top" does
// not show up in them.
template <class R>
Result<void> Read(std::string_view text, R* out) {
  Result<JsonValue> json = ParseJson(text);
  if (!json.ok()) return json.error();
  ReadOptions options;
  return out->ReadJson(*json, ReadContext(options, "Top").Member("metadata"));
}

// Metadata as a server fills it in an answer.
ObjectMeta ServerMeta() {
  ObjectMeta m;
  m.Name = "maple-notes";
  m.GenerateName = "maple-";
  m.Namespace = "default";
  m.SelfLink = "/apis/x";
  m.UID = "0b9f3c1e-1111-2222-3333-444455556666";
  m.ResourceVersion = "12345";
  m.Generation = 1;
  // The parse result is dereferenced unchecked, so the literal has to be a valid date-time.
  m.CreationTimestamp = *Time::ParseRfc3339("2024-05-01T10:20:30Z");
  m.DeletionTimestamp = *Time::ParseRfc3339("2024-05-01T10:21:30Z");
  m.DeletionGracePeriodSeconds = 30;
  m.Labels = {{"b", "2"}, {"a", "1"}};
  m.Annotations = {{"note", "<&>"}};
  // Each reference sets one of the two flags and leaves the other absent, and the second flag is
  // false, so presence and value are told apart. The second one also has an empty name and uid,
  // which must still be written.
  m.OwnerReferences = {{"v1", "ConfigMap", "owner", "u-1", true, std::nullopt},
                       {"v1", "Secret", "", "", std::nullopt, false}};
  m.Finalizers = {"f1", "f2"};
  ManagedFieldsEntry entry;
  entry.Manager = "publish-route";
  entry.Operation = "Update";
  entry.APIVersion = "traefik.io/v1alpha1";
  entry.Time = *Time::ParseRfc3339("2024-05-01T10:20:30Z");
  entry.FieldsType = "FieldsV1";
  // "f:routes" stands before "." although "." sorts first, and the number ends in a zero: both
  // would change if the raw value were sorted or normalised on its way through.
  entry.FieldsV1 = *ParseJson(R"({"f:spec":{"f:routes":{},".":{}},"n":1.50})");
  entry.Subresource = "status";
  // The second entry has nothing set and must still hold its place in the list, as {}.
  m.ManagedFields = {entry, ManagedFieldsEntry{}};
  return m;
}

constexpr char kServerMetaJson[] =
    R"({"name":"maple-notes","generateName":"maple-","namespace":"default","selfLink":"/apis/x",)"
    R"("uid":"0b9f3c1e-1111-2222-3333-444455556666","resourceVersion":"12345","generation":1,)"
    R"("creationTimestamp":"2024-05-01T10:20:30Z","deletionTimestamp":"2024-05-01T10:21:30Z",)"
    R"("deletionGracePeriodSeconds":30,"labels":{"a":"1","b":"2"},)"
    R"("annotations":{"note":"\u003c\u0026\u003e"},"ownerReferences":[)"
    R"({"apiVersion":"v1","kind":"ConfigMap","name":"owner","uid":"u-1","controller":true},)"
    R"({"apiVersion":"v1","kind":"Secret","name":"","uid":"","blockOwnerDeletion":false}],)"
    R"("finalizers":["f1","f2"],"managedFields":[{"manager":"publish-route","operation":"Update",)"
    R"("apiVersion":"traefik.io/v1alpha1","time":"2024-05-01T10:20:30Z","fieldsType":"FieldsV1",)"
    R"("fieldsV1":{"f:spec":{"f:routes":{},".":{}},"n":1.50},"subresource":"status"},{}]})";

TEST(ObjectMetaTest, WritesEveryMemberInOrderAndRoundTrips) {
  // An exact text comparison, so a change in key order fails as surely as a wrong value.
  EXPECT_EQ(kServerMetaJson, Write(ServerMeta()));
  ObjectMeta read;
  Result<void> r = Read(kServerMetaJson, &read);
  // The streamed message is evaluated only when the check fails, so error() is not called on a
  // good result.
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(ServerMeta(), read);
}

TEST(ObjectMetaTest, LeavesOutEmptyMembersButWritesPresentOptionals) {
  // Builds a record from an empty one with a single change, so that each table row shows just the
  // member it is about.
  auto with = [](auto set) {
    ObjectMeta m;
    set(m);
    return m;
  };
  struct Case {
    ObjectMeta meta;
    const char* want;
  } cases[] = {
      {ObjectMeta{}, "{}"},
      {with([](ObjectMeta& m) { m.Name = "maple-notes"; }), R"({"name":"maple-notes"})"},
      {with([](ObjectMeta& m) { m.Generation = -2; }), R"({"generation":-2})"},
      // Present optionals are written even at zero; a zero time is then null.
      {with([](ObjectMeta& m) { m.DeletionTimestamp = Time(); }), R"({"deletionTimestamp":null})"},
      {with([](ObjectMeta& m) { m.DeletionGracePeriodSeconds = 0; }),
       R"({"deletionGracePeriodSeconds":0})"},
      {with([](ObjectMeta& m) { m.ManagedFields.resize(1), m.ManagedFields[0].Time = Time(); }),
       R"({"managedFields":[{"time":null}]})"},
      {with([](ObjectMeta& m) {
         // An empty object is still a present value, so it is written as {} and not dropped like
         // an empty text.
         m.ManagedFields.resize(1), m.ManagedFields[0].FieldsV1 = JsonValue::Object();
       }),
       R"({"managedFields":[{"fieldsV1":{}}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.want, Write(c.meta));
  }
}

TEST(ObjectMetaTest, ReadsServerTimesAndNulls) {
  ObjectMeta m = ServerMeta();
  Result<void> r = Read(
      R"({"creationTimestamp":"2024-05-01T12:20:30.75+02:00","deletionTimestamp":null,)"
      R"("deletionGracePeriodSeconds":null,"labels":null,"annotations":{"x":"y"},)"
      R"("ownerReferences":null,"finalizers":[],"managedFields":[{"time":null,"fieldsV1":null}],)"
      R"("status":{"ignored":true}})",
      &m);
  ASSERT_TRUE(r.ok()) << r.error().text();
  // The offset is taken off to reach UTC: 12:20:30.75 at +02:00 is 10:20:30.75Z, and the fraction
  // is kept.
  EXPECT_EQ(*Time::ParseRfc3339("2024-05-01T10:20:30.75Z"), m.CreationTimestamp);
  EXPECT_EQ(std::nullopt, m.DeletionTimestamp);
  EXPECT_EQ(std::nullopt, m.DeletionGracePeriodSeconds);
  EXPECT_TRUE(m.Labels.empty());
  // The object merges into the existing map: "note" remains from the sample and "x" is added.
  // Labels, given as null, were emptied instead.
  EXPECT_EQ((std::map<std::string, std::string>{{"note", "<&>"}, {"x", "y"}}), m.Annotations);
  EXPECT_TRUE(m.OwnerReferences.empty());
  EXPECT_TRUE(m.Finalizers.empty());
  ASSERT_EQ(1u, m.ManagedFields.size());
  // The array replaced both sample entries with one fresh element, so nothing of the old first
  // entry shows through, and the nulls leave its optional members absent.
  EXPECT_EQ(ManagedFieldsEntry{}, m.ManagedFields[0]);
  EXPECT_EQ("maple-notes", m.Name);  // keys not in the text keep their value

  // A null creation timestamp is the zero point in time, which is then left out.
  ASSERT_TRUE(Read(R"({"creationTimestamp":null})", &m).ok());
  // The previous read left a real time in m, so this shows that null resets it, whereas null on a
  // text or integer member changes nothing.
  EXPECT_TRUE(m.CreationTimestamp.IsZero());
}

TEST(ObjectMetaTest, ReadErrorsNameTheMember) {
  // Paths grow with each level, through members, list indexes and map keys. A time has two
  // separate failures: text in the wrong form, and a value that is not text at all.
  struct Case {
    const char* json;
    const char* want;
  } cases[] = {
      {R"({"generation":"1"})",
       R"(json: cannot read "1" into metadata.generation: expected an integer)"},
      {R"({"creationTimestamp":"yesterday"})",
       R"(json: cannot read "yesterday" into metadata.creationTimestamp: not an RFC 3339 )"
       R"(date-time: expected the form 2006-01-02T15:04:05Z or with an offset +07:00)"},
      {R"({"ownerReferences":[{"controller":"yes"}]})",
       R"(json: cannot read "yes" into metadata.ownerReferences[0].controller: )"
       "expected true or false"},
      {R"({"managedFields":[{},{"time":1}]})",
       "json: cannot read 1 into metadata.managedFields[1].time: expected an RFC 3339 date-time "
       "string"},
      {R"({"labels":{"a":true}})",
       "json: cannot read true into metadata.labels.a: expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    ObjectMeta m;
    Result<void> r = Read(c.json, &m);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(c.want, r.error().text());
  }
}

TEST(ListMetaTest, WritesNonEmptyMembersAndRoundTrips) {
  struct Case {
    // In the second row the 0 makes the count present, so it is written while the three empty
    // texts are not; in the third, a negative count passes through unchanged.
    ListMeta meta;
    const char* want;
  } cases[] = {
      {ListMeta{}, "{}"},
      {ListMeta{"", "", "", 0}, R"({"remainingItemCount":0})"},
      {ListMeta{"/apis/x", "77", "token", -3},
       R"({"selfLink":"/apis/x","resourceVersion":"77","continue":"token",)"
       R"("remainingItemCount":-3})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.want, Write(c.meta));
    // Reading into a fresh record shows that the keys left out by the writer come back as the same
    // empty or absent members.
    ListMeta read;
    ASSERT_TRUE(Read(c.want, &read).ok());
    EXPECT_EQ(c.meta, read);
  }
}

}  // namespace
}  // namespace pr::meta
