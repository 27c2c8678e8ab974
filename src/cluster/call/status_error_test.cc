/*
 * Checks the texts and Status details of the errors built for failed answers. A table runs
 * GenericServerError through its codes, and further tests cover the qualifier, the trimming of
 * server messages and the unchanged passing of a Status. The expected strings are exact, so a
 * change of wording in the builders has to be made here as well.
 */
#include "cluster/call/status_error.h"

#include <gtest/gtest.h>

namespace pr::cluster {
namespace {

// Rows with the server message "x" and a fixed text show that the message is ignored for that
// code. 500, 502 and 599 reach the range branch, 418 and 302 the final fallback.
TEST(StatusErrorTest, GenericServerErrorByCode) {
  struct Case {
    int code;
    const char* server_message;
    const char* want;
  } cases[] = {
      {400, "x", "the server rejected our request for an unknown reason"},
      {401, "x", "the server has asked for the client to provide credentials"},
      {403, "user u may not create", "user u may not create"},
      {404, "x", "the server could not find the requested resource"},
      {405, "x", "the server does not allow this method on the requested resource"},
      {406, "only yaml", "only yaml"},
      {406, "unknown",
       "the server was unable to respond with a content type that the client supports"},
      {406, "", "the server was unable to respond with a content type that the client supports"},
      {409, "x", "the server reported a conflict"},
      {415, "use json", "use json"},
      {422, "x", "the server rejected our request due to an error in our request"},
      {429, "x", "the server has received too many requests and has asked us to try again later"},
      {503, "x", "the server is currently unable to handle the request"},
      {504, "x",
       "the server was unable to return a response in the time allotted, but may still be "
       "processing the request"},
      {500, "boom", "an error on the server (\"boom\") has prevented the request from succeeding"},
      {502, "a \"b\"\n",
       "an error on the server (\"a \\\"b\\\"\\n\") has prevented the request from succeeding"},
      {599, "unknown",
       "an error on the server (\"unknown\") has prevented the request from succeeding"},
      {418, "x",
       "the server responded with the status code 418 but did not return more information"},
      {302, "x",
       "the server responded with the status code 302 but did not return more information"},
  };
  for (const Case& c : cases) {
    // Names the code in a failure; the three 406 rows share one trace, so there the expected text
    // tells them apart.
    SCOPED_TRACE(c.code);
    Error err = GenericServerError(c.code, "POST", "IngressRoutes", "traefik.io", c.server_message);
    EXPECT_EQ(std::string(c.want) + " (post IngressRoutes.traefik.io)", err.text());
    const StatusErrorDetail* detail = err.Find<StatusErrorDetail>();
    // Stops the test before a null detail is dereferenced below; the remaining rows are then not
    // run.
    ASSERT_NE(nullptr, detail);
    EXPECT_EQ(err.text(), detail->status().Message);
    EXPECT_EQ("Failure", detail->status().StatusValue);
    EXPECT_EQ(c.code, detail->status().Code);
  }
}

TEST(StatusErrorTest, QualifierNamesResourceAndGroupWhenPresent) {
  // Without a group there is no dot after the resource.
  EXPECT_EQ("the server reported a conflict (put things)",
            GenericServerError(409, "PUT", "things", "", "").text());
  EXPECT_EQ("the server reported a conflict", GenericServerError(409, "POST", "", "g", "").text());
}

TEST(StatusErrorTest, ServerMessageIsTrimmedTextCutAt2048Bytes) {
  EXPECT_EQ("unknown", ServerMessage("boom", false));
  EXPECT_EQ("boom", ServerMessage("\t boom\n", true));
  EXPECT_EQ("", ServerMessage("", true));
  std::string long_body = "  " + std::string(3000, 'a');
  // Two blanks and 3000 letters are cut to 2048 bytes, and trimming the blanks leaves 2046
  // letters.
  EXPECT_EQ(std::string(2046, 'a'), ServerMessage(long_body, true));
  // The cut comes before the trim: white space right behind the cut is gone too.
  std::string spaced = std::string(2040, 'b') + std::string(20, ' ') + "tail";
  // The cut keeps 2040 letters and 8 of the 20 blanks; the trim removes those 8, and "tail" was
  // already lost to the cut.
  EXPECT_EQ(std::string(2040, 'b'), ServerMessage(spaced, true));
}

TEST(StatusErrorTest, StatusErrorTextIsTheMessageUnchanged) {
  meta::Status status;
  status.StatusValue = "Failure";
  // The quotes and the line break at the end would reveal any escaping or trimming of the message.
  status.Message = "ingressroutes.traefik.io \"maple-notes\" already exists\n";
  // Passed by value, so `status` keeps its contents for the comparisons that follow.
  Error err = MakeStatusError(status);
  EXPECT_EQ(status.Message, err.text());
  ASSERT_NE(nullptr, err.Find<StatusErrorDetail>());
  EXPECT_EQ(status, err.Find<StatusErrorDetail>()->status());

  EXPECT_EQ("Internal error occurred: mime: no media type",
            InternalError(Error("mime: no media type")).text());
}

}  // namespace
}  // namespace pr::cluster
