// Fuzz target: reading the API server's answer into a route, the way the create call does.
//
// Input layout: two bytes that pick the status code, then header lines ("Name: value") up to
// an empty line, then the body. The answer goes through ReadAnswer (content type, decoder
// choice, generic server error, warnings) and is decoded into a fresh IngressRoute; the body is
// also decoded straight by the JSON and YAML entries. A route that decodes must encode, and its
// encoded form must decode and encode again to the same text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "api/scheme/process_scheme.h"
#include "api/scheme/serializer_set.h"
#include "api/types/v1alpha1/ingressroute.h"
#include "api/types/v1alpha1/register.h"
#include "base/log.h"
#include "cluster/call/answer.h"
#include "fuzz/fuzz_input.h"

namespace {

std::shared_ptr<const pr::scheme::SerializerSet> serializers;

// The route encoded and decoded again. The first encoding may still change it (invalid UTF-8
// becomes U+FFFD); from then on encoding and decoding must keep the text the same.
std::string EncodeDecodeEncode(const pr::scheme::SerializerInfo& entry,
                               pr::v1alpha1::IngressRoute& route) {
  const pr::scheme::Encoder encoder =
      serializers->EncoderForVersion(entry, pr::v1alpha1::SchemeGroupVersion);
  pr::Result<std::string> first = encoder.Encode(route);
  if (!first.ok()) pr::fuzz::PropertyFailed("a decoded route does not encode");
  pr::v1alpha1::IngressRoute again;
  if (!serializers->DecoderFor(entry).Decode(*first, std::nullopt, &again).ok()) {
    pr::fuzz::PropertyFailed("an encoded route does not decode");
  }
  pr::Result<std::string> second = encoder.Encode(again);
  if (!second.ok()) pr::fuzz::PropertyFailed("a decoded route does not encode");
  return std::move(*second);
}

void CheckRoundTrip(const pr::scheme::SerializerInfo& entry, pr::v1alpha1::IngressRoute& route) {
  const std::string settled = EncodeDecodeEncode(entry, route);
  pr::v1alpha1::IngressRoute again;
  if (!serializers->DecoderFor(entry).Decode(settled, std::nullopt, &again).ok()) {
    pr::fuzz::PropertyFailed("an encoded route does not decode");
  }
  if (EncodeDecodeEncode(entry, again) != settled) {
    pr::fuzz::PropertyFailed("an encoded route changes when decoded and encoded again");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!pr::v1alpha1::AddToScheme(pr::scheme::ProcessScheme()).ok()) std::abort();
  serializers = pr::scheme::SerializerSet::New(pr::scheme::ProcessScheme());
  // Warning log lines of fuzzed answers would only flood the fuzzer's output.
  pr::SetLogSinkForTesting([](std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  pr::http::HttpResponse response;
  response.status_code = 100 + (data[0] * 256 + data[1]) % 500;
  response.protocol = "HTTP/1.1";
  std::string_view rest = pr::fuzz::AsText(data + 2, size - 2);
  for (;;) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty()) break;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    response.headers.Add(std::string(line.substr(0, colon)), std::string(value));
  }
  const std::string body(rest);
  response.body = body;

  const pr::cluster::AnswerContext context{.request_content_type = "application/json",
                                           .serializers = serializers,
                                           .method = "POST",
                                           .resource = "IngressRoutes",
                                           .group = "traefik.io"};
  const pr::cluster::Answer answer = pr::cluster::ReadAnswer(std::move(response), context);
  pr::v1alpha1::IngressRoute answer_object;
  pr::Result<void> decoded = answer.Into(answer_object);
  if (decoded.ok() && answer.error) pr::fuzz::PropertyFailed("a failed answer decoded");

  for (const char* media_type : {pr::scheme::kMediaTypeJson, pr::scheme::kMediaTypeYaml}) {
    const pr::scheme::SerializerInfo& entry = **serializers->EntryForMediaType(media_type);
    pr::v1alpha1::IngressRoute route;
    if (serializers->DecoderFor(entry).Decode(body, std::nullopt, &route).ok()) {
      CheckRoundTrip(entry, route);
    }
    (void)serializers->DecoderFor(entry).Decode(body, std::nullopt, nullptr);
  }
  return 0;
}
