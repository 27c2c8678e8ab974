/*
 * Wraps an error in new text while keeping it reachable for Find.
 */
#include "base/error.h"

namespace pr {

Error Error::Wrap(std::string text, Error inner) {
  Error e(std::move(text));
  e.detail_ = nullptr;
  e.inner_ = std::make_shared<const Error>(std::move(inner));
  return e;
}

}  // namespace pr
