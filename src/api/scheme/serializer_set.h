// The serializer set: the JSON, YAML and protobuf entries built over a scheme, and the
// encoders and decoders taken from them.
//
//   auto set = scheme::SerializerSet::New(scheme::ProcessScheme());
//   Result<const scheme::SerializerInfo*> json = set->EntryForMediaType("application/json");
//   Result<std::string> body = set->EncoderForVersion(**json, {"traefik.io", "v1alpha1"})
//                                  .Encode(route);
//   Result<scheme::Decoded> got = set->DecoderFor(**json).Decode(answer, std::nullopt, &fresh);
//
// The set keeps a reference to the scheme and reads it at every write and read; the scheme must
// outlive the set and every codec taken from it.
#ifndef PUBLISH_ROUTE_API_SCHEME_SERIALIZER_SET_H_
#define PUBLISH_ROUTE_API_SCHEME_SERIALIZER_SET_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/meta/group_version.h"
#include "api/scheme/codec.h"
#include "api/scheme/scheme.h"
#include "base/error.h"

namespace pr::scheme {

inline constexpr const char kMediaTypeJson[] = "application/json";
inline constexpr const char kMediaTypeYaml[] = "application/yaml";
inline constexpr const char kMediaTypeProtobuf[] = "application/vnd.kubernetes.protobuf";

// One entry of the set. `serializer` is the lenient reader and the writer; the pretty writer
// and the strict reader are null where the format has none.
struct SerializerInfo {
  std::string media_type;          // "application/json"
  std::string media_type_type;     // "application"
  std::string media_type_subtype;  // "json"
  bool encodes_as_text = false;
  std::shared_ptr<const Serializer> serializer;
  std::shared_ptr<const Serializer> pretty_serializer;
  std::shared_ptr<const Serializer> strict_serializer;
};

class SerializerSet {
 public:
  // The set with its three entries, in order: JSON, YAML, protobuf.
  static std::shared_ptr<const SerializerSet> New(const Scheme& scheme);

  const std::vector<SerializerInfo>& entries() const { return entries_; }
  const Scheme& scheme() const { return *scheme_; }

  // The entry whose media type equals `media_type` exactly (no parameters); else an entry with
  // an empty media type (this set has none); else, for a non-empty media type, "no serializers
  // registered for %s". An empty media type gives the first entry. The pointer lives as long
  // as the set.
  Result<const SerializerInfo*> EntryForMediaType(std::string_view media_type) const;

  // An encoder that writes with the entry's writer for `target`.
  Encoder EncoderForVersion(const SerializerInfo& entry, const meta::GroupVersion& target) const;
  // A decoder that reads with the entry's lenient reader.
  Decoder DecoderFor(const SerializerInfo& entry) const;

 private:
  explicit SerializerSet(const Scheme& scheme);

  const Scheme* scheme_;
  std::vector<SerializerInfo> entries_;
};

}  // namespace pr::scheme

#endif  // PUBLISH_ROUTE_API_SCHEME_SERIALIZER_SET_H_
