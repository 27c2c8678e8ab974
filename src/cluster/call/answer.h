// The answer of a create call: the final HTTP answer read into what decoding needs, or the
// error met on the way, and the decoding into the caller's object.
#ifndef PUBLISH_ROUTE_CLUSTER_CALL_ANSWER_H_
#define PUBLISH_ROUTE_CLUSTER_CALL_ANSWER_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/meta/object.h"
#include "api/scheme/serializer_set.h"
#include "base/error.h"
#include "cluster/call/warnings.h"
#include "http/message.h"

namespace pr::cluster {

struct Answer {
  std::string body;
  std::string content_type;  // the Content-Type as received, or the request's when absent
  int status_code = 0;
  std::shared_ptr<const scheme::SerializerSet> serializers;
  const scheme::SerializerInfo* decoder = nullptr;  // entry of `serializers`; nullptr: none
  std::optional<Error> error;
  std::vector<Warning> warnings;

  // Decodes the answer into `into`. Gives the held error (a failed answer whose body is a
  // Status with status "Failure" gives a Status error with it instead); else "serializer for
  // %s doesn't exist" without decoder, "0-length response with status code: %d and content
  // type: %s" for an empty body, or the decoder's error.
  Result<void> Into(meta::Object& into) const;

  // Whether the call itself failed: nothing was sent, the transport failed (also while the body
  // was read), or the server refused the request with a status outside the success range.
  // False for a success answer, also one that does not decode or whose content type does not
  // parse.
  bool CallFailed() const;
};

// An answer that holds only `error` (nothing was received, or the request was refused before
// sending).
Answer FailedAnswer(Error error);

// What reading the final answer needs to know of the request.
struct AnswerContext {
  std::string request_content_type;
  std::shared_ptr<const scheme::SerializerSet> serializers;
  std::string method;
  std::string resource;
  std::string group;
};

// Reads the final HTTP answer: a body read failure ("unexpected error when reading response
// body. Please retry. Original error: %w", with the error log line "Unexpected error when
// reading response body"; or the "stream error ..." text for an HTTP/2 stream failure), an
// unparsable content type ("Internal error occurred: %v"), the decoder for the media type, and
// for a status outside 200 to 206 and 101 the generic server error. Reports the warnings
// (information log lines for code 299) except when the body or content type failed and for a
// failed answer without decoder.
Answer ReadAnswer(http::HttpResponse response, const AnswerContext& context);

}  // namespace pr::cluster

#endif  // PUBLISH_ROUTE_CLUSTER_CALL_ANSWER_H_
