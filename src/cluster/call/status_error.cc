/*
 * Turns failed answers into errors that carry a Kubernetes Status. GenericServerError takes a
 * reason and message from Explain, adds the request's qualifier and fills a Status; InternalError
 * fills one from another error's text. Both end in MakeStatusError, which keeps the error's text
 * equal to the Status message. ServerMessage prepares the body excerpt in the form Explain
 * expects.
 */
#include "cluster/call/status_error.h"

#include <fmt/format.h>

#include <memory>

#include "base/quote.h"
#include "base/strings.h"
#include "base/unicode.h"

namespace pr::cluster {
namespace {

struct Explanation {
  const char* reason;
  std::string message;
};

// Listed codes win over the range check below: 503 and 504 have their own texts, while 502 leaves
// the switch and becomes an InternalError. An unlisted code under 500, such as 302 or 418, gets an
// empty reason.
Explanation Explain(int code, std::string_view server_message) {
  switch (code) {
    case 400:
      return {"BadRequest", "the server rejected our request for an unknown reason"};
    case 401:
      return {"Unauthorized", "the server has asked for the client to provide credentials"};
    case 403:  // the server says who may not do what
      return {"Forbidden", std::string(server_message)};
    case 404:
      return {"NotFound", "the server could not find the requested resource"};
    case 405:
      return {"MethodNotAllowed",
              "the server does not allow this method on the requested resource"};
    case 406:  // the server says which types it could send
      // "unknown" is what ServerMessage gives for a body that is not text, so it counts as no
      // message, just like an empty one.
      if (server_message.empty() || server_message == "unknown") {
        return {"NotAcceptable",
                "the server was unable to respond with a content type that the client supports"};
      }
      return {"NotAcceptable", std::string(server_message)};
    case 409:
      return {"AlreadyExists", "the server reported a conflict"};
    case 415:
      return {"UnsupportedMediaType", std::string(server_message)};
    case 422:
      return {"Invalid", "the server rejected our request due to an error in our request"};
    case 429:
      return {"TooManyRequests",
              "the server has received too many requests and has asked us to try again later"};
    case 503:
      return {"ServiceUnavailable", "the server is currently unable to handle the request"};
    case 504:
      return {"Timeout",
              "the server was unable to return a response in the time allotted, but may still be "
              "processing the request"};
  }
  if (code >= 500) {
    // Quoting escapes quotes and line breaks in the server's text, so a body of several lines
    // stays on one line here.
    return {"InternalError",
            fmt::format("an error on the server ({}) has prevented the request from succeeding",
                        Quote(server_message))};
  }
  return {"", fmt::format("the server responded with the status code {} but did not return more "
                          "information",
                          code)};
}

}  // namespace

Error MakeStatusError(meta::Status status) {
  // The text is copied before `status` is moved into the detail; read after the move, the message
  // could be gone.
  std::string text = status.Message;
  return Error(std::move(text), std::make_shared<const StatusErrorDetail>(std::move(status)));
}

std::string ServerMessage(std::string_view body, bool is_text) {
  if (!is_text) return "unknown";
  return std::string(TrimUnicodeSpace(body.substr(0, kMaxServerMessageBytes)));
}

Error GenericServerError(int code, std::string_view method, std::string_view resource,
                         std::string_view group, std::string_view server_message) {
  Explanation explanation = Explain(code, server_message);
  meta::Status status;
  status.StatusValue = meta::kStatusFailure;
  status.Code = code;
  status.Reason = explanation.reason;
  status.Message = std::move(explanation.message);
  // The resource decides alone: with an empty one, a given group is dropped too. Only the method
  // is lowered, so POST on IngressRoutes in traefik.io adds " (post IngressRoutes.traefik.io)".
  if (!resource.empty()) {
    std::string qualified(resource);
    if (!group.empty()) qualified += "." + std::string(group);
    status.Message += fmt::format(" ({} {})", LowerAscii(method), qualified);
  }
  return MakeStatusError(std::move(status));
}

Error InternalError(const Error& cause) {
  meta::Status status;
  status.StatusValue = meta::kStatusFailure;
  status.Code = 500;
  status.Reason = "InternalError";
  status.Message = "Internal error occurred: " + cause.text();
  return MakeStatusError(std::move(status));
}

}  // namespace pr::cluster
