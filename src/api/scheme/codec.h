// Encoders and decoders: writing an object for a target group version and reading text back
// into an object, over a scheme and one serializer (a wire format's reader and writer).
//
// Both read the scheme at every call, so types registered after the codec was made are seen.
// The scheme and the serializer must outlive the codec (the serializer is shared-owned).
#ifndef PUBLISH_ROUTE_API_SCHEME_CODEC_H_
#define PUBLISH_ROUTE_API_SCHEME_CODEC_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "api/meta/group_version.h"
#include "api/meta/object.h"
#include "api/scheme/scheme.h"
#include "base/error.h"
#include "base/json.h"

namespace pr::scheme {

// One wire format's reader and writer (JSON lenient, JSON strict, JSON pretty, YAML, ...). All
// formats read through the JSON form: Parse turns the bytes into a JsonValue that the records
// then read with ReadOptions().
class Serializer {
 public:
  virtual ~Serializer() = default;
  // Appends the encoded `obj` to `out`; the header is written as the object holds it.
  virtual Result<void> Write(const meta::Object& obj, std::string& out) const = 0;
  // The document in `data` as a JSON value, or the format's own description of the problem.
  virtual Result<JsonValue> Parse(std::string_view data) const = 0;
  // The reading rules used when the parsed document is read into a record.
  virtual meta::ReadOptions Options() const = 0;
};

// Writes objects for one target group version.
class Encoder {
 public:
  Encoder(const Scheme& scheme, std::shared_ptr<const Serializer> serializer,
          meta::GroupVersion target)
      : scheme_(&scheme), serializer_(std::move(serializer)), target_(std::move(target)) {}

  // The encoded object. Sets the kind for the target version on `obj` (or on a converted new
  // object), writes it, and in every case puts obj's previous group/version/kind back with
  // SetGroupVersionKind before returning. Failures: the scheme's (no kind for the type, not
  // suitable for the target, no kind for the version) and the writer's. `obj` must not be used
  // by another thread during the call.
  Result<std::string> Encode(meta::Object& obj) const;

  const meta::GroupVersion& target() const { return target_; }

 private:
  const Scheme* scheme_;
  std::shared_ptr<const Serializer> serializer_;
  meta::GroupVersion target_;
};

// The object a decode produced: `object` is the caller's target, or the new object in `owned`.
// `kind` is the group/version/kind the text was taken to describe.
struct Decoded {
  meta::Object* object = nullptr;
  std::unique_ptr<meta::Object> owned;
  meta::GroupVersionKind kind;
};

// Reads text into objects.
class Decoder {
 public:
  Decoder(const Scheme& scheme, std::shared_ptr<const Serializer> serializer)
      : scheme_(&scheme), serializer_(std::move(serializer)) {}

  // Reads `data`. The kind comes from the text's "kind"/"apiVersion" (matched without regard to
  // letter case), completed from `defaults` and then from the target's first registered kind.
  // With `into`: a target of an unregistered type is read straight; a target registered for the
  // kind found is filled and returned; otherwise a new object is read and converted into the
  // target (an answer of another kind fails with the unknown-conversion text and leaves the
  // target unfilled). Without `into`: the new object is taken to the internal version (an
  // unversioned kind such as Status gets an empty header) and returned in `owned`.
  // Failures: "couldn't get version/kind; json parse error: %v", "unexpected GroupVersion
  // string: %v", "Object 'Kind' is missing in '%s'", "Object 'apiVersion' is missing in '%s'",
  // the scheme's New/Convert/internal-version failures, and the reader's own messages.
  Result<Decoded> Decode(std::string_view data,
                         const std::optional<meta::GroupVersionKind>& defaults,
                         meta::Object* into) const;

 private:
  const Scheme* scheme_;
  std::shared_ptr<const Serializer> serializer_;
};

// Splits an apiVersion text: "" and "/" give an empty group version, no "/" is the version
// alone, one "/" is group then version; more "/" fail with "unexpected GroupVersion string: %v".
Result<meta::GroupVersion> ParseGroupVersion(std::string_view text);

}  // namespace pr::scheme

#endif  // PUBLISH_ROUTE_API_SCHEME_CODEC_H_
