#include "cluster/call/answer.h"

#include <fmt/format.h>

#include "api/meta/status.h"
#include "base/log.h"
#include "cluster/call/media_type.h"
#include "cluster/call/status_error.h"

namespace pr::cluster {
namespace {

bool IsSuccess(int status) { return (status >= 200 && status <= 206) || status == 101; }

// A failed answer's body counts as text for the server message when it names no content type
// or a text/ one.
bool IsTextAnswer(const http::HttpHeaders& headers) {
  const std::string* content_type = headers.Get("Content-Type");
  if (content_type == nullptr || content_type->empty()) return true;
  // A content type that does not parse counts as not text.
  Result<MediaType> media = ParseMediaType(*content_type);
  return media.ok() && media->type.starts_with("text/");
}

// Needs body_error to be set. A stream failure returns early, so only the other read errors are
// logged.
Error BodyReadError(const http::HttpResponse& response) {
  const Error& cause = *response.body_error;
  if (response.body_stream_error) {
    return Error::Wrap(fmt::format("stream error when reading response body, may be caused by "
                                   "closed connection. Please retry. Original error: {}",
                                   cause.text()),
                       cause);
  }
  PR_LOG_ERROR_S("Unexpected error when reading response body", {}, &cause);
  return Error::Wrap(fmt::format("unexpected error when reading response body. Please retry. "
                                 "Original error: {}",
                                 cause.text()),
                     cause);
}

}  // namespace

// status_code stays 0, outside the success range, so CallFailed gives true unless the caller sets
// a status afterwards.
Answer FailedAnswer(Error error) {
  Answer answer;
  answer.error = std::move(error);
  return answer;
}

Answer ReadAnswer(http::HttpResponse response, const AnswerContext& context) {
  if (response.body_error) return FailedAnswer(BodyReadError(response));

  Answer answer;
  const std::string* header = response.headers.Get("Content-Type");
  answer.content_type =
      header != nullptr && !header->empty() ? *header : context.request_content_type;
  Result<MediaType> media = ParseMediaType(answer.content_type);
  if (!media.ok()) {
    // The status stays: a success answer that cannot be read is not the call's failure.
    Answer failed = FailedAnswer(InternalError(media.error()));
    failed.status_code = response.status_code;
    return failed;
  }

  answer.status_code = response.status_code;
  answer.serializers = context.serializers;
  // The decoder is an entry of the serializer set, which the shared pointer stored above keeps
  // alive. An unknown media type leaves it null, which for a success answer becomes an error only
  // in Into.
  if (Result<const scheme::SerializerInfo*> entry =
          context.serializers->EntryForMediaType(media->type);
      entry.ok()) {
    answer.decoder = *entry;
  }
  bool success = IsSuccess(response.status_code);
  if (!success) {
    // Has to read the body before it is moved into the answer below.
    std::string message = ServerMessage(response.body, IsTextAnswer(response.headers));
    answer.error = GenericServerError(response.status_code, context.method, context.resource,
                                      context.group, message);
    // Without a decoder the body can hold no Status, and its warnings are not reported.
    if (answer.decoder == nullptr) return FailedAnswer(std::move(*answer.error));
  }
  answer.body = std::move(response.body);
  answer.warnings = ParseWarnings(response.headers.Values("Warning"));
  ReportWarnings(answer.warnings);
  return answer;
}

// The status is checked too because a success answer with an unparsable content type holds an
// error although the server did not refuse the request.
bool Answer::CallFailed() const { return error.has_value() && !IsSuccess(status_code); }

Result<void> Answer::Into(meta::Object& into) const {
  if (error) {
    if (body.empty() || decoder == nullptr) return *error;
    // A failed answer may explain itself with a Status; servers that name no version mean v1.
    Result<scheme::Decoded> decoded = serializers->DecoderFor(*decoder).Decode(
        body, meta::GroupVersionKind{"", "v1", ""}, nullptr);
    if (!decoded.ok()) return *error;
    const auto* status = dynamic_cast<const meta::Status*>(decoded->object);
    if (status != nullptr && status->StatusValue == meta::kStatusFailure) {
      return MakeStatusError(*status);
    }
    return *error;
  }
  if (decoder == nullptr) {
    return Error(fmt::format("serializer for {} doesn't exist", content_type));
  }
  if (body.empty()) {
    return Error(fmt::format("0-length response with status code: {} and content type: {}",
                             status_code, content_type));
  }
  Result<scheme::Decoded> decoded =
      serializers->DecoderFor(*decoder).Decode(body, std::nullopt, &into);
  if (!decoded.ok()) return decoded.error();
  return Ok();
}

}  // namespace pr::cluster
