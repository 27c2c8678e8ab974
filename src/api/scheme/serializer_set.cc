/*
 * Builds a fixed table of JSON, YAML and protobuf codecs for one scheme and finds entries in it by
 * media type. The constructor fills the table once and New hands the set out as const, so nothing
 * moves the entries that lookups point to. A caller picks an entry first, then has
 * EncoderForVersion or DecoderFor pair its lenient serializer with the scheme.
 */
#include "api/scheme/serializer_set.h"

#include <fmt/format.h>

#include "api/scheme/serializers.h"

namespace pr::scheme {

SerializerSet::SerializerSet(const Scheme& scheme) : scheme_(&scheme) {
  entries_.push_back(SerializerInfo{
      kMediaTypeJson, "application", "json", true, NewJsonSerializer(JsonStyle::kLenient),
      NewJsonSerializer(JsonStyle::kPretty), NewJsonSerializer(JsonStyle::kStrict)});
  entries_.push_back(SerializerInfo{kMediaTypeYaml, "application", "yaml", true,
                                    NewYamlSerializer(/*strict=*/false), nullptr,
                                    NewYamlSerializer(/*strict=*/true)});
  // The protobuf envelope is one format for lenient and strict reading alike.
  std::shared_ptr<const Serializer> protobuf = NewProtobufSerializer();
  entries_.push_back(SerializerInfo{kMediaTypeProtobuf, "application", "vnd.kubernetes.protobuf",
                                    false, protobuf, nullptr, protobuf});
}

std::shared_ptr<const SerializerSet> SerializerSet::New(const Scheme& scheme) {
  // The constructor is private, so std::make_shared could not reach it.
  return std::shared_ptr<const SerializerSet>(new SerializerSet(scheme));
}

Result<const SerializerInfo*> SerializerSet::EntryForMediaType(std::string_view media_type) const {
  for (const SerializerInfo& entry : entries_) {
    if (entry.media_type == media_type) return &entry;
  }
  // This pass runs second so that an exact match wins over a catch-all entry.
  for (const SerializerInfo& entry : entries_) {
    if (entry.media_type.empty()) return &entry;
  }
  if (!media_type.empty()) {
    return Error(fmt::format("no serializers registered for {}", media_type));
  }
  // Reached only with an empty media type; front() is valid because the constructor always adds
  // entries.
  return &entries_.front();
}

Encoder SerializerSet::EncoderForVersion(const SerializerInfo& entry,
                                         const meta::GroupVersion& target) const {
  return Encoder(*scheme_, entry.serializer, target);
}

Decoder SerializerSet::DecoderFor(const SerializerInfo& entry) const {
  return Decoder(*scheme_, entry.serializer);
}

}  // namespace pr::scheme
