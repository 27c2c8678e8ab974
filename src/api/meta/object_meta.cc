/*
 * Converts object metadata, and the owner and managed-field records it holds in lists, to and from
 * JSON. Writing is spelled out member by member, so the order of the statements is the order of
 * the keys in the output. Reading hands a table of keys and member addresses to ReadFields, which
 * fills the record in place. The two sides share no list of keys, so a member added to one must be
 * added to the other or it will not survive a round trip.
 */
#include "api/meta/object_meta.h"

namespace pr::meta {
namespace {

// Returns before the key is written, because a key without a value would break the object being
// built.
void WriteNonEmptyString(JsonWriter& out, std::string_view key, const std::string& value) {
  if (value.empty()) return;
  out.Key(key);
  out.String(value);
}

}  // namespace

// Writes the first four texts directly instead of through WriteNonEmptyString, since they must
// appear even when empty: a reference without a name still gives "name":"".
void OwnerReference::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  out.Key("apiVersion");
  out.String(APIVersion);
  out.Key("kind");
  out.String(Kind);
  out.Key("name");
  out.String(Name);
  out.Key("uid");
  out.String(UID);
  // Tests whether a value is present, not whether it is true: false writes "controller":false, and
  // only nullopt leaves the key out.
  if (Controller) {
    out.Key("controller");
    out.Bool(*Controller);
  }
  if (BlockOwnerDeletion) {
    out.Key("blockOwnerDeletion");
    out.Bool(*BlockOwnerDeletion);
  }
  out.EndObject();
}

Result<void> OwnerReference::ReadJson(const JsonValue& json, const ReadContext& ctx) {
  return ReadFields(json, ctx,
                    {{"apiVersion", &APIVersion},
                     {"kind", &Kind},
                     {"name", &Name},
                     {"uid", &UID},
                     {"controller", &Controller},
                     {"blockOwnerDeletion", &BlockOwnerDeletion}});
}

void ManagedFieldsEntry::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  WriteNonEmptyString(out, "manager", Manager);
  WriteNonEmptyString(out, "operation", Operation);
  WriteNonEmptyString(out, "apiVersion", APIVersion);
  if (Time) {
    out.Key("time");
    Time->WriteJson(out);
  }
  WriteNonEmptyString(out, "fieldsType", FieldsType);
  if (FieldsV1) {
    out.Key("fieldsV1");
    // The value goes out as it was read, down to the spelling of numbers: 1.50 does not turn into
    // 1.5.
    out.Value(*FieldsV1);
  }
  WriteNonEmptyString(out, "subresource", Subresource);
  out.EndObject();
}

Result<void> ManagedFieldsEntry::ReadJson(const JsonValue& json, const ReadContext& ctx) {
  // This key is bound to a function instead of a member address because its value is stored whole,
  // whatever its type. No type is refused, so it cannot fail and needs no context for a message.
  // Assignment also means that a repeated key replaces the earlier value rather than merging with
  // it.
  auto read_fields_v1 = [this](const JsonValue& value, const ReadContext&) -> Result<void> {
    // Raw JSON: any value is kept as it is; null means there is none.
    if (value.is_null()) {
      FieldsV1.reset();
    } else {
      FieldsV1 = value;
    }
    return Ok();
  };
  return ReadFields(json, ctx,
                    {{"manager", &Manager},
                     {"operation", &Operation},
                     {"apiVersion", &APIVersion},
                     {"time", &Time},
                     {"fieldsType", &FieldsType},
                     {"fieldsV1", read_fields_v1},
                     {"subresource", &Subresource}});
}

void ObjectMeta::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  WriteNonEmptyString(out, "name", Name);
  WriteNonEmptyString(out, "generateName", GenerateName);
  WriteNonEmptyString(out, "namespace", Namespace);
  WriteNonEmptyString(out, "selfLink", SelfLink);
  WriteNonEmptyString(out, "uid", UID);
  WriteNonEmptyString(out, "resourceVersion", ResourceVersion);
  // Only zero counts as unset, so a negative generation is written.
  if (Generation != 0) {
    out.Key("generation");
    out.Int(Generation);
  }
  // A zero creation timestamp is left out, never written as null.
  if (!CreationTimestamp.IsZero()) {
    out.Key("creationTimestamp");
    CreationTimestamp.WriteJson(out);
  }
  // Presence decides here, unlike for the creation timestamp above: a present time at zero still
  // writes its key, with null as the value.
  if (DeletionTimestamp) {
    out.Key("deletionTimestamp");
    DeletionTimestamp->WriteJson(out);
  }
  if (DeletionGracePeriodSeconds) {
    out.Key("deletionGracePeriodSeconds");
    out.Int(*DeletionGracePeriodSeconds);
  }
  if (!Labels.empty()) {
    out.Key("labels");
    WriteStringMap(out, Labels);
  }
  if (!Annotations.empty()) {
    out.Key("annotations");
    WriteStringMap(out, Annotations);
  }
  if (!OwnerReferences.empty()) {
    out.Key("ownerReferences");
    WriteRecordList(out, OwnerReferences);
  }
  // The check belongs here because WriteStringList turns an empty list into [], not into nothing.
  if (!Finalizers.empty()) {
    out.Key("finalizers");
    WriteStringList(out, Finalizers);
  }
  if (!ManagedFields.empty()) {
    out.Key("managedFields");
    WriteRecordList(out, ManagedFields);
  }
  out.EndObject();
}

// The two timestamps take null differently: the creation timestamp is a plain member and goes to
// the zero time, while the deletion timestamp becomes absent. Written again, both keys are left
// out.
Result<void> ObjectMeta::ReadJson(const JsonValue& json, const ReadContext& ctx) {
  return ReadFields(json, ctx,
                    {{"name", &Name},
                     {"generateName", &GenerateName},
                     {"namespace", &Namespace},
                     {"selfLink", &SelfLink},
                     {"uid", &UID},
                     {"resourceVersion", &ResourceVersion},
                     {"generation", &Generation},
                     {"creationTimestamp", &CreationTimestamp},
                     {"deletionTimestamp", &DeletionTimestamp},
                     {"deletionGracePeriodSeconds", &DeletionGracePeriodSeconds},
                     {"labels", &Labels},
                     {"annotations", &Annotations},
                     {"ownerReferences", &OwnerReferences},
                     {"finalizers", &Finalizers},
                     {"managedFields", &ManagedFields}});
}

}  // namespace pr::meta
