/*
 * Converts the status records to and from JSON. Each writer emits its keys in a fixed order and
 * skips values that carry nothing, while each reader hands ReadFields a table pairing a key with
 * the member it fills. A key is therefore spelled once in the writer and once in the reader, and
 * both must change together.
 */
#include "api/meta/status.h"

namespace pr::meta {
namespace {

void WriteNonEmpty(JsonWriter& out, std::string_view key, const std::string& value) {
  if (value.empty()) return;
  out.Key(key);
  out.String(value);
}

// A zero is left out, so a code of 0 and an absent code give the same text.
void WriteNonZero(JsonWriter& out, std::string_view key, int32_t value) {
  if (value == 0) return;
  out.Key(key);
  out.Int(value);
}

}  // namespace

void StatusCause::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  WriteNonEmpty(out, "reason", Type);
  WriteNonEmpty(out, "message", Message);
  WriteNonEmpty(out, "field", Field);
  out.EndObject();
}

Result<void> StatusCause::ReadJson(const JsonValue& json, const ReadContext& ctx) {
  return ReadFields(json, ctx, {{"reason", &Type}, {"message", &Message}, {"field", &Field}});
}

void StatusDetails::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  WriteNonEmpty(out, "name", Name);
  WriteNonEmpty(out, "group", Group);
  WriteNonEmpty(out, "kind", Kind);
  WriteNonEmpty(out, "uid", UID);
  if (!Causes.empty()) {
    out.Key("causes");
    WriteRecordList(out, Causes);
  }
  WriteNonZero(out, "retryAfterSeconds", RetryAfterSeconds);
  out.EndObject();
}

Result<void> StatusDetails::ReadJson(const JsonValue& json, const ReadContext& ctx) {
  return ReadFields(json, ctx,
                    {{"name", &Name},
                     {"group", &Group},
                     {"kind", &Kind},
                     {"uid", &UID},
                     {"causes", &Causes},
                     {"retryAfterSeconds", &RetryAfterSeconds}});
}

void Status::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  WriteTypeMeta(out, type_meta);
  // Written without an emptiness check, so a default Status still gives {"metadata":{}}.
  out.Key("metadata");
  ListMeta.WriteJson(out);
  WriteNonEmpty(out, "status", StatusValue);
  WriteNonEmpty(out, "message", Message);
  WriteNonEmpty(out, "reason", Reason);
  // Tests presence, not content: a Details that is set but has only empty members is written as
  // "details":{}.
  if (Details) {
    out.Key("details");
    Details->WriteJson(out);
  }
  WriteNonZero(out, "code", Code);
  out.EndObject();
}

Result<void> Status::ReadJson(const JsonValue& json, const ReadOptions& options) {
  // This name ends up in error texts, as in: unknown field "extra" in Status.
  ReadContext ctx(options, "Status");
  return ReadFields(json, ctx,
                    {KindField(&type_meta),
                     ApiVersionField(&type_meta),
                     {"metadata", &ListMeta},
                     {"status", &StatusValue},
                     {"message", &Message},
                     {"reason", &Reason},
                     {"details", &Details},
                     {"code", &Code}});
}

}  // namespace pr::meta
