// A base for API records that are plain values: the type header member and the generic
// object operations by copying the whole record. Records that share data between copies, or
// hold pointers, write their own operations instead.
#ifndef PUBLISH_ROUTE_API_META_VALUE_OBJECT_H_
#define PUBLISH_ROUTE_API_META_VALUE_OBJECT_H_

#include <memory>

#include "api/meta/object.h"

namespace pr::meta {

// T derives as `class T : public ValueObject<T>` and is copyable; a copy owns all its data.
template <class T>
class ValueObject : public Object {
 public:
  TypeMeta type_meta;  // "kind" and "apiVersion", inline in the JSON form

  TypeMeta& GetObjectKind() override { return type_meta; }
  const TypeMeta& GetObjectKind() const override { return type_meta; }
  std::unique_ptr<Object> DeepCopyObject() const override {
    return std::make_unique<T>(static_cast<const T&>(*this));
  }
  // Copies every member, the header included, into `out`.
  void DeepCopyInto(T* out) const { *out = static_cast<const T&>(*this); }
  // Lets records default their own operator== (the base adds the header).
  bool operator==(const ValueObject& other) const { return type_meta == other.type_meta; }
};

}  // namespace pr::meta

#endif  // PUBLISH_ROUTE_API_META_VALUE_OBJECT_H_
