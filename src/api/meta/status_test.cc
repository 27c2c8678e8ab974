/*
 * Exercises the Status record through its JSON text. Two small helpers turn text into a Status and
 * back, and the tests compare whole strings, so key order and omitted keys are checked along with
 * the values. Further tests cover strict and lenient reading, the exact error texts with their
 * field paths, and the independence of copies.
 */
#include "api/meta/status.h"

#include <gtest/gtest.h>

#include "base/json_reader.h"

namespace pr::meta {
namespace {

// Syntax errors from ParseJson and field errors from ReadJson come back through the same Result,
// so a test row need not tell them apart.
Result<Status> ReadStatus(std::string_view text, bool strict = false) {
  Result<JsonValue> json = ParseJson(text);
  if (!json.ok()) return json.error();
  Status status;
  if (Result<void> r = status.ReadJson(*json, ReadOptions{strict}); !r.ok()) return r.error();
  return status;
}

std::string WriteStatus(const Status& status) {
  JsonWriter out;
  status.WriteJson(out);
  return out.Take();
}

TEST(StatusTest, ReadsServerBodiesAndWritesThemBackTheSame) {
  // The body has its keys in the writer's order and no empty text or zero number, otherwise the
  // byte-for-byte comparison after the round trip could not hold.
  const std::string conflict =
      R"({"kind":"Status","apiVersion":"v1","metadata":{},"status":"Failure",)"
      R"("message":"ingressroutes.traefik.io \"maple-notes\" already exists",)"
      R"("reason":"AlreadyExists","details":{"name":"maple-notes","group":"traefik.io",)"
      R"("kind":"ingressroutes"},"code":409})";
  Result<Status> status = ReadStatus(conflict);
  ASSERT_TRUE(status.ok()) << status.error().text();
  EXPECT_EQ(status->type_meta, (TypeMeta{"Status", "v1"}));
  EXPECT_EQ(status->StatusValue, kStatusFailure);
  EXPECT_EQ(status->Message, R"(ingressroutes.traefik.io "maple-notes" already exists)");
  EXPECT_EQ(status->Reason, "AlreadyExists");
  EXPECT_EQ(status->Code, 409);
  ASSERT_TRUE(status->Details.has_value());
  EXPECT_EQ(status->Details->Name, "maple-notes");
  EXPECT_EQ(status->Details->Group, "traefik.io");
  EXPECT_EQ(status->Details->Kind, "ingressroutes");
  EXPECT_EQ(WriteStatus(*status), conflict);

  // Fills what the first body leaves out: the list's resourceVersion, the uid, one cause and the
  // retry delay.
  const std::string invalid =
      R"({"kind":"Status","apiVersion":"v1","metadata":{"resourceVersion":"9"},)"
      R"("status":"Failure","message":"IngressRoute.traefik.io \"maple-notes\" is invalid",)"
      R"("reason":"Invalid","details":{"name":"maple-notes","group":"traefik.io",)"
      R"("kind":"IngressRoute","uid":"u-1","causes":[{"reason":"FieldValueRequired",)"
      R"("message":"Required value","field":"spec.routes[0].match"}],)"
      R"("retryAfterSeconds":3},"code":422})";
  status = ReadStatus(invalid);
  ASSERT_TRUE(status.ok()) << status.error().text();
  EXPECT_EQ(status->ListMeta.ResourceVersion, "9");
  ASSERT_TRUE(status->Details.has_value());
  EXPECT_EQ(status->Details->UID, "u-1");
  EXPECT_EQ(status->Details->RetryAfterSeconds, 3);
  EXPECT_EQ(
      status->Details->Causes,
      (std::vector<StatusCause>{{"FieldValueRequired", "Required value", "spec.routes[0].match"}}));
  EXPECT_EQ(WriteStatus(*status), invalid);
}

TEST(StatusTest, EmptyStatusWritesOnlyItsMetadata) {
  EXPECT_EQ(WriteStatus(Status()), R"({"metadata":{}})");
}

TEST(StatusTest, ReadingRules) {
  // The unknown key "extra" passes in the first row and fails in the second because only the
  // second reads strictly. 4294967296 is 2^32, which a plain cast to 32 bits would turn into 0, so
  // the row shows that the range is checked. The last row shows how the error path grows through
  // nested records and list indexes.
  struct Case {
    std::string text;
    bool strict;
    std::string want_error;  // empty: success
  } cases[] = {
      {R"({"status":"Success","code":200,"extra":{"a":1}})", false, ""},
      {R"({"status":"Success","extra":1})", true, R"(json: unknown field "extra" in Status)"},
      {R"({"code":4294967296})", false,
       "json: cannot read 4294967296 into code: integer out of the 32-bit range"},
      {R"({"code":"409"})", false, R"(json: cannot read "409" into code: expected an integer)"},
      {R"({"details":{"causes":[{"field":1}]}})", false,
       "json: cannot read 1 into details.causes[0].field: expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Status> status = ReadStatus(c.text, c.strict);
    if (c.want_error.empty()) {
      EXPECT_TRUE(status.ok()) << status.error().text();
    } else {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error().text(), c.want_error);
    }
  }
  // The key occurs twice: the first occurrence creates the details and the later null removes
  // them, so fields take effect in text order.
  Result<Status> absent = ReadStatus(R"({"details":{"name":"x"},"details":null})");
  ASSERT_TRUE(absent.ok()) << absent.error().text();
  EXPECT_FALSE(absent->Details.has_value()) << "null makes the details absent again";
}

TEST(StatusTest, CopiesOwnTheirData) {
  Result<Status> status = ReadStatus(R"({"details":{"causes":[{"field":"a"}]}})");
  ASSERT_TRUE(status.ok()) << status.error().text();
  std::unique_ptr<Object> copy = status->DeepCopyObject();
  // The copy arrives as a base pointer; the cast succeeds only if the copy really is a Status.
  auto* copied = dynamic_cast<Status*>(copy.get());
  ASSERT_NE(copied, nullptr);
  // Changes a string two levels down, inside the optional and its vector, where a shallow copy
  // would show the change in the source too.
  copied->Details->Causes[0].Field = "b";
  EXPECT_EQ(status->Details->Causes[0].Field, "a");
}

}  // namespace
}  // namespace pr::meta
