#include "api/scheme/meta_register.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "api/meta/status.h"
#include "api/scheme/meta_kinds.h"
#include "base/panic.h"
#include "base/quote.h"
#include "base/strings.h"

namespace pr::scheme {
namespace {

// Status lives below the scheme, so its type name for scheme messages is given here.
PR_RECORD_TYPE_NAMES(kStatusName) = {RecordTypeNameOf<meta::Status>()};

using Texts = std::vector<std::string>;

// --- Query-parameter texts to field values ------------------------------------------------------
// A parameter may repeat; a single-valued field takes its first text. An empty list gives the
// field's empty value.

Result<void> TextsToString(const Texts& in, std::string* out) {
  *out = in.empty() ? std::string() : in.front();
  return Ok();
}

// Accepts exactly the spellings listed: "True" passes, while "tRue" and "yes" are errors. An error
// leaves the output as it was.
Result<void> TextsToBool(const Texts& in, bool* out) {
  if (in.empty()) {
    *out = false;
    return Ok();
  }
  const std::string& text = in.front();
  if (text == "true" || text == "True" || text == "TRUE" || text == "t" || text == "T" ||
      text == "1") {
    *out = true;
  } else if (text == "false" || text == "False" || text == "FALSE" || text == "f" || text == "F" ||
             text == "0") {
    *out = false;
  } else {
    return Error(fmt::format("invalid boolean {}", Quote(text)));
  }
  return Ok();
}

Result<void> TextsToInt64(const Texts& in, int64_t* out) {
  if (in.empty()) {
    *out = 0;
    return Ok();
  }
  const std::string& text = in.front();
  Result<int64_t> value = ParseInteger(text);
  // Returns before the assignment, so a text that does not parse leaves the output unchanged. The
  // message quotes the text in place of ParseInteger's own error.
  if (!value.ok()) return Error(fmt::format("invalid integer {}", Quote(text)));
  *out = *value;
  return Ok();
}

// Adds the absent state to a plain converter. Taking that converter as a template argument keeps
// the result an ordinary function that MustAdd can register. No texts gives an empty optional, not
// 0 or false, and the text "30" gives an optional holding 30. A failed conversion only touches the
// local value.
template <class T, Result<void> (*Plain)(const Texts&, T*)>
Result<void> TextsToOptional(const Texts& in, std::optional<T>* out) {
  if (in.empty()) {
    out->reset();
    return Ok();
  }
  T value{};
  if (Result<void> r = Plain(in, &value); !r.ok()) return r;
  *out = value;
  return Ok();
}

Result<void> TextsToTexts(const Texts& in, Texts* out) {
  *out = in;
  return Ok();
}

// --- Optional and plain values ------------------------------------------------------------------

template <class T>
Result<void> OptionalToPlain(const std::optional<T>& in, T* out) {
  *out = in.value_or(T{});
  return Ok();
}

// The result is always filled, even for 0, false or an empty text. An absent number taken through
// OptionalToPlain and back is therefore a held 0, not absent.
template <class T>
Result<void> PlainToOptional(const T& in, std::optional<T>* out) {
  *out = in;
  return Ok();
}

// --- Query parameters to the option records ------------------------------------------------------

// Reads named parameters into fields, keeping the first failure; absent parameters leave their
// fields alone.
class ParamReader {
 public:
  explicit ParamReader(const UrlValues& in) : in_(in) {}

  // The type of the output pointer picks the overload and with it the converter, so changing a
  // field's type in an option record also changes how its parameter is parsed.
  void Read(const std::string& key, std::string* out) { Apply(key, out, TextsToString); }
  void Read(const std::string& key, bool* out) { Apply(key, out, TextsToBool); }
  void Read(const std::string& key, int64_t* out) { Apply(key, out, TextsToInt64); }
  void Read(const std::string& key, Texts* out) { Apply(key, out, TextsToTexts); }
  void Read(const std::string& key, std::optional<bool>* out) {
    Apply(key, out, TextsToOptional<bool, TextsToBool>);
  }
  void Read(const std::string& key, std::optional<int64_t>* out) {
    Apply(key, out, TextsToOptional<int64_t, TextsToInt64>);
  }

  Result<void> status() const { return status_; }

 private:
  template <class T>
  void Apply(const std::string& key, T* out, Result<void> (*convert)(const Texts&, T*)) {
    // After a failure the remaining reads do nothing. With a bad "watch", a ListOptions keeps the
    // two selectors already read and its later fields stay untouched, so a caller has to test the
    // status before using the record.
    if (!status_.ok()) return;
    auto it = in_.values.find(key);
    // A missing name never reaches the converter. A name present with an empty list does, and
    // overwrites the field with its empty value.
    if (it == in_.values.end()) return;
    if (Result<void> r = convert(it->second, out); !r.ok()) {
      status_ = Error(fmt::format("query parameter {}: {}", Quote(key), r.error().text()));
    }
  }

  // Held by reference, so the values must outlive the reader.
  const UrlValues& in_;
  Result<void> status_;
};

// Create, update and patch options all convert to this base pointer. A failure stays in the
// reader, so the caller returns its status afterwards.
void ReadWriteOptions(ParamReader& params, WriteOptionsFields* out) {
  params.Read("dryRun", &out->DryRun);
  params.Read("fieldManager", &out->FieldManager);
  params.Read("fieldValidation", &out->FieldValidation);
}

Result<void> ValuesToListOptions(const UrlValues& in, ListOptions* out) {
  ParamReader params(in);
  params.Read("labelSelector", &out->LabelSelector);
  params.Read("fieldSelector", &out->FieldSelector);
  params.Read("watch", &out->Watch);
  params.Read("allowWatchBookmarks", &out->AllowWatchBookmarks);
  params.Read("resourceVersion", &out->ResourceVersion);
  params.Read("resourceVersionMatch", &out->ResourceVersionMatch);
  params.Read("timeoutSeconds", &out->TimeoutSeconds);
  params.Read("limit", &out->Limit);
  params.Read("continue", &out->Continue);
  params.Read("sendInitialEvents", &out->SendInitialEvents);
  return params.status();
}

Result<void> ValuesToGetOptions(const UrlValues& in, GetOptions* out) {
  ParamReader params(in);
  params.Read("resourceVersion", &out->ResourceVersion);
  return params.status();
}

Result<void> ValuesToDeleteOptions(const UrlValues& in, DeleteOptions* out) {
  ParamReader params(in);
  params.Read("gracePeriodSeconds", &out->GracePeriodSeconds);
  params.Read("orphanDependents", &out->OrphanDependents);
  params.Read("propagationPolicy", &out->PropagationPolicy);
  params.Read("dryRun", &out->DryRun);
  return params.status();
}

Result<void> ValuesToCreateOptions(const UrlValues& in, CreateOptions* out) {
  ParamReader params(in);
  ReadWriteOptions(params, out);
  return params.status();
}

Result<void> ValuesToUpdateOptions(const UrlValues& in, UpdateOptions* out) {
  ParamReader params(in);
  ReadWriteOptions(params, out);
  return params.status();
}

Result<void> ValuesToPatchOptions(const UrlValues& in, PatchOptions* out) {
  ParamReader params(in);
  ReadWriteOptions(params, out);
  params.Read("force", &out->Force);
  return params.status();
}

Result<void> ValuesToTableOptions(const UrlValues& in, TableOptions* out) {
  ParamReader params(in);
  params.Read("includeObject", &out->IncludeObject);
  return params.status();
}

// Registration of a built-in conversion cannot fail unless the program is wrong.
template <class In, class Out>
void MustAdd(Scheme& scheme, Result<void> (*fn)(const In&, Out*)) {
  // In and Out are deduced from the function's signature, so a call needs to name only the
  // function.
  Result<void> r = scheme.AddConversionFunc<In, Out>(fn);
  if (!r.ok()) Panic(r.error().text());
}

}  // namespace

void AddToGroupVersion(Scheme& scheme, const meta::GroupVersion& gv) {
  scheme.AddKnownTypeWithName<WatchEvent>(gv.WithKind("WatchEvent"));
  scheme.AddKnownTypeWithName<InternalEvent>(
      meta::GroupVersion{gv.group, meta::kInternalVersion}.WithKind("WatchEvent"));
  scheme.AddKnownTypes<ListOptions, GetOptions, DeleteOptions, CreateOptions, UpdateOptions,
                       PatchOptions>(gv);
  scheme.AddUnversionedTypes<meta::Status, APIVersions, APIGroupList, APIGroup, APIResourceList>(
      meta::GroupVersion{"", "v1"});

  MustAdd(scheme, ValuesToCreateOptions);
  MustAdd(scheme, ValuesToDeleteOptions);
  MustAdd(scheme, ValuesToGetOptions);
  MustAdd(scheme, ValuesToListOptions);
  MustAdd(scheme, ValuesToPatchOptions);
  MustAdd(scheme, ValuesToTableOptions);
  MustAdd(scheme, ValuesToUpdateOptions);

  MustAdd(scheme, OptionalToPlain<bool>);
  MustAdd(scheme, PlainToOptional<bool>);
  MustAdd(scheme, OptionalToPlain<int64_t>);
  MustAdd(scheme, PlainToOptional<int64_t>);
  MustAdd(scheme, OptionalToPlain<std::string>);
  MustAdd(scheme, PlainToOptional<std::string>);

  MustAdd(scheme, TextsToString);
  MustAdd(scheme, TextsToBool);
  MustAdd(scheme, TextsToInt64);
  MustAdd(scheme, TextsToOptional<bool, TextsToBool>);
  MustAdd(scheme, TextsToOptional<int64_t, TextsToInt64>);
}

}  // namespace pr::scheme
