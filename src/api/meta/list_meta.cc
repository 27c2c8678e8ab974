/*
 * Converts list metadata to and from JSON; the keys are spelled out separately for each direction,
 * so a new member has to be added to both.
 */
#include "api/meta/list_meta.h"

namespace pr::meta {

void ListMeta::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  // Table order is output order. The first entry names the pair type so that the others can be
  // bare braces.
  for (const auto& [key, value] :
       {std::pair<std::string_view, const std::string*>{"selfLink", &SelfLink},
        {"resourceVersion", &ResourceVersion},
        {"continue", &Continue}}) {
    if (value->empty()) continue;
    out.Key(key);
    out.String(*value);
  }
  if (RemainingItemCount) {
    out.Key("remainingItemCount");
    out.Int(*RemainingItemCount);
  }
  out.EndObject();
}

Result<void> ListMeta::ReadJson(const JsonValue& json, const ReadContext& ctx) {
  return ReadFields(json, ctx,
                    {{"selfLink", &SelfLink},
                     {"resourceVersion", &ResourceVersion},
                     {"continue", &Continue},
                     {"remainingItemCount", &RemainingItemCount}});
}

}  // namespace pr::meta
