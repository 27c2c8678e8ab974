// Status errors: errors that carry a Kubernetes Status, as the create call gives them for
// failed answers. Their text is the Status's message, unchanged.
//
// The route client builds some itself: the generic server error for a failed answer without a
// usable Status body, and the internal error for an answer whose content type does not parse.
#ifndef PUBLISH_ROUTE_CLUSTER_CALL_STATUS_ERROR_H_
#define PUBLISH_ROUTE_CLUSTER_CALL_STATUS_ERROR_H_

#include <string>
#include <string_view>

#include "api/meta/status.h"
#include "base/error.h"

namespace pr::cluster {

// The Status an error carries; find it with error.Find<StatusErrorDetail>().
class StatusErrorDetail : public ErrorDetail {
 public:
  explicit StatusErrorDetail(meta::Status status) : status_(std::move(status)) {}
  const meta::Status& status() const { return status_; }

 private:
  meta::Status status_;
};

// An error whose text is `status.Message` and whose detail holds `status`.
Error MakeStatusError(meta::Status status);

// How much of a text answer the generic server error quotes.
inline constexpr size_t kMaxServerMessageBytes = 2048;

// The server message of a failed answer: its first 2048 bytes with white space at both ends
// removed when the answer is text (`is_text`), else "unknown".
std::string ServerMessage(std::string_view body, bool is_text);

// The generic server error for a failed answer: the message chosen by `code` (several codes
// use `server_message`), then " (%s %s)" with the method in lower case and `resource` "."
// `group` (the qualifier is left out for an empty resource). A Status error with status
// "Failure", the code and a reason for it.
Error GenericServerError(int code, std::string_view method, std::string_view resource,
                         std::string_view group, std::string_view server_message);

// "Internal error occurred: %v" with `cause`'s text, as a Status error (code 500).
Error InternalError(const Error& cause);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CALL_STATUS_ERROR_H_
