// Box<T>: an optional value kept on the heap. It reads like std::optional (test, *, ->,
// emplace, reset) and copies its value like one, but takes a single pointer inside its owner:
// for members that most records leave unset, which would otherwise make every record, and so
// every list of them, several times larger.
#ifndef PUBLISH_ROUTE_BASE_BOX_H_
#define PUBLISH_ROUTE_BASE_BOX_H_

#include <memory>

namespace pr {

template <class T>
class Box {
 public:
  Box() = default;
  Box(const Box& other) : value_(Copy(other)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) value_ = Copy(other);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;

  explicit operator bool() const { return value_ != nullptr; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }

  // A fresh value-initialised T, replacing any value held.
  T& emplace() {
    value_ = std::make_unique<T>();
    return *value_;
  }
  void reset() { value_.reset(); }

 private:
  static std::unique_ptr<T> Copy(const Box& other) {
    return other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
  }

  std::unique_ptr<T> value_;
};

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_BOX_H_
