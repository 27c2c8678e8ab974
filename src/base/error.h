// Error values and the result type that every fallible operation returns.
//
// An Error carries the text that the user finally sees. Wrapping keeps the inner error for
// inspection (Find) while the outer text already holds the inner text in its placeholder:
//   Error::Wrap(fmt::format("getting credentials: {}", inner.text()), inner)
// A typed ErrorDetail may be attached so callers can recognise an error (a Kubernetes Status,
// a missing file) without parsing its text. Errors never cross module boundaries as exceptions.
#ifndef PUBLISH_ROUTE_BASE_ERROR_H_
#define PUBLISH_ROUTE_BASE_ERROR_H_

#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace pr {

// Base of typed payloads attached to errors; subclasses add the data callers look for.
class ErrorDetail {
 public:
  virtual ~ErrorDetail() = default;
};

class Error {
 public:
  explicit Error(std::string text) : text_(std::move(text)) {}
  Error(std::string text, std::shared_ptr<const ErrorDetail> detail)
      : text_(std::move(text)), detail_(std::move(detail)) {}

  // An error whose text is `text` (which already embeds inner's text) and which wraps `inner`.
  static Error Wrap(std::string text, Error inner);

  const std::string& text() const { return text_; }
  const Error* inner() const { return inner_.get(); }
  const ErrorDetail* detail() const { return detail_.get(); }

  // The first detail of type D along the chain of wrapped errors, outermost first; or nullptr.
  template <class D>
  const D* Find() const {
    for (const Error* e = this; e != nullptr; e = e->inner()) {
      if (const D* d = dynamic_cast<const D*>(e->detail())) return d;
    }
    return nullptr;
  }

 private:
  std::string text_;
  std::shared_ptr<const ErrorDetail> detail_;
  std::shared_ptr<const Error> inner_;
};

// Either a value or an Error. Check ok() before value().
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Success or an Error, for operations that return nothing else.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::make_shared<Error>(std::move(error))) {}  // NOLINT

  bool ok() const { return error_ == nullptr; }
  const Error& error() const { return *error_; }

 private:
  std::shared_ptr<Error> error_;
};

inline Result<void> Ok() { return {}; }

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_ERROR_H_
