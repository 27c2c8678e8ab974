// The wire formats of the serializer set's entries: JSON (lenient, strict, pretty), YAML and
// the protobuf placeholder. Each reads through the JSON form (see codec.h).
#ifndef PUBLISH_ROUTE_API_SCHEME_SERIALIZERS_H_
#define PUBLISH_ROUTE_API_SCHEME_SERIALIZERS_H_

#include <memory>

#include "api/scheme/codec.h"

namespace pr::scheme {

enum class JsonStyle {
  kLenient,  // compact writer with a final line feed; reader skips unknown keys, merges repeats
  kStrict,   // the same writer; reader fails on unknown and repeated keys
  kPretty,   // writer indents by two blanks, no final line feed; lenient reader
};

std::shared_ptr<const Serializer> NewJsonSerializer(JsonStyle style);

// YAML converted to and from the JSON form: the writer gives block YAML of the object's JSON
// form, the reader parses the first YAML document (strict: unknown and repeated keys fail).
std::shared_ptr<const Serializer> NewYamlSerializer(bool strict);

// No record has a protobuf form: writing and reading fail, naming the record type or the size.
std::shared_ptr<const Serializer> NewProtobufSerializer();

// `value` as indented JSON: members and elements one per line, two blanks per level, ": "
// after keys, empty objects and arrays as {} and []; no final line feed.
std::string WriteJsonPretty(const JsonValue& value);

}  // namespace pr::scheme

#endif  // PUBLISH_ROUTE_API_SCHEME_SERIALIZERS_H_
