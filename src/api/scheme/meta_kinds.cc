/*
 * Converts the general API records (watch events, call options and discovery answers) to and from
 * JSON. Writers send members straight to a JsonWriter in a fixed order, with kind and apiVersion
 * first where the record has them. Readers give ReadFields a table that ties each JSON key to the
 * address of a member, so values land directly in the record. Records that stand alone start a
 * ReadContext from the ReadOptions, while nested ones take the context of the record around them.
 * The keys are spelled separately in the writer and the reader and have to stay the same in both.
 */
#include "api/scheme/meta_kinds.h"

#include "api/scheme/scheme.h"

namespace pr::scheme {
namespace {

// The table names only records that can stand alone with a kind and apiVersion. The header-less
// parts of the discovery records, such as APIResource, are not in it.
PR_RECORD_TYPE_NAMES(kMetaKindNames) = {
    RecordTypeNameOf<UrlValues>(),     RecordTypeNameOf<WatchEvent>(),
    RecordTypeNameOf<InternalEvent>(), RecordTypeNameOf<ListOptions>(),
    RecordTypeNameOf<GetOptions>(),    RecordTypeNameOf<DeleteOptions>(),
    RecordTypeNameOf<CreateOptions>(), RecordTypeNameOf<UpdateOptions>(),
    RecordTypeNameOf<PatchOptions>(),  RecordTypeNameOf<TableOptions>(),
    RecordTypeNameOf<APIVersions>(),   RecordTypeNameOf<APIGroup>(),
    RecordTypeNameOf<APIGroupList>(),  RecordTypeNameOf<APIResourceList>(),
};

// The members below are written only when they carry a value, as the server writes them.
void WriteText(JsonWriter& out, std::string_view key, const std::string& value) {
  // The test comes before the key is written, because a key with no value after it would break the
  // JSON object. The helpers below keep the same order.
  if (value.empty()) return;
  out.Key(key);
  out.String(value);
}

// A false flag leaves no trace, so the text does not tell "false" from "not set". Where that
// difference matters, the member is an optional and goes through WriteOptional.
void WriteFlag(JsonWriter& out, std::string_view key, bool value) {
  if (!value) return;
  out.Key(key);
  out.Bool(true);
}

// Only zero is dropped: a limit of 0 writes nothing, while 500 gives "limit":500 and a negative
// number is written too.
void WriteNumber(JsonWriter& out, std::string_view key, int64_t value) {
  if (value == 0) return;
  out.Key(key);
  out.Int(value);
}

// Presence decides here, not the value: an optional holding 0 is written as 0, where WriteNumber
// would drop it.
void WriteOptional(JsonWriter& out, std::string_view key, const std::optional<int64_t>& value) {
  if (!value) return;
  out.Key(key);
  out.Int(*value);
}

// A set false is written as false, so the three states unset, false and true stay distinct in the
// text.
void WriteOptional(JsonWriter& out, std::string_view key, const std::optional<bool>& value) {
  if (!value) return;
  out.Key(key);
  out.Bool(*value);
}

// An empty list drops the whole member. Lists that readers expect to find even when empty call
// meta::WriteStringList directly, as APIVersions does.
void WriteTexts(JsonWriter& out, std::string_view key, const std::vector<std::string>& value) {
  if (value.empty()) return;
  out.Key(key);
  meta::WriteStringList(out, value);
}

// Shared by CreateOptions and UpdateOptions. PatchOptions writes the same three members itself,
// because its "force" stands between the first two.
void WriteWriteOptions(JsonWriter& out, const WriteOptionsFields& fields) {
  WriteTexts(out, "dryRun", fields.DryRun);
  WriteText(out, "fieldManager", fields.FieldManager);
  WriteText(out, "fieldValidation", fields.FieldValidation);
}

}  // namespace

// --- Watch events -------------------------------------------------------------------------------

void WatchEvent::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  meta::WriteTypeMeta(out, type_meta);
  out.Key("type");
  out.String(Type);
  // Both the type and the object are written whatever they hold, unlike the members of the option
  // records.
  out.Key("object");
  out.Value(Object);
  out.EndObject();
}

Result<void> WatchEvent::ReadJson(const JsonValue& json, const meta::ReadOptions& options) {
  // The context carries the reading rules and the record's name down to the field readers, which
  // use it to build their error messages.
  meta::ReadContext ctx(options, "WatchEvent");
  return meta::ReadFields(json, ctx,
                          {meta::KindField(&type_meta),
                           meta::ApiVersionField(&type_meta),
                           {"type", &Type},
                           {"object", [this](const JsonValue& value, const meta::ReadContext&) {
                              // The object is kept as a JSON value without looking at its kind.
                              // Turning it into a typed object is a separate decode.
                              Object = value;
                              return Ok();
                            }}});
}

// Returns the copy as the base type, so code that holds only a meta::Object can copy an event
// without knowing its type.
std::unique_ptr<meta::Object> InternalEvent::DeepCopyObject() const {
  auto copy = std::make_unique<InternalEvent>();
  DeepCopyInto(copy.get());
  return copy;
}

void InternalEvent::DeepCopyInto(InternalEvent* out) const {
  out->type_meta = type_meta;
  out->Type = Type;
  // The held object is cloned through its own DeepCopyObject, so the copy and the original can be
  // changed and destroyed independently. Without an object the copy's pointer becomes null, which
  // also drops whatever `out` held before.
  out->Object = Object ? Object->DeepCopyObject() : nullptr;
}

void InternalEvent::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  meta::WriteTypeMeta(out, type_meta);
  out.Key("type");
  out.String(Type);
  out.Key("object");
  // The key is already written at this point, so a missing object still needs a value and becomes
  // null. A present object writes itself, with its header as it stands.
  if (Object) {
    Object->WriteJson(out);
  } else {
    out.Null();
  }
  out.EndObject();
}

Result<void> InternalEvent::ReadJson(const JsonValue& json, const meta::ReadOptions& options) {
  meta::ReadContext ctx(options, "InternalEvent");
  return meta::ReadFields(
      json, ctx,
      {meta::KindField(&type_meta),
       meta::ApiVersionField(&type_meta),
       {"type", &Type},
       {"object", [this](const JsonValue& value, const meta::ReadContext& at) -> Result<void> {
          // Only null can be read. An event written without an object reads back, while one
          // written with an object ends in this error.
          if (!value.is_null()) {
            return at.CannotRead(value, "the object of an internal event has no JSON reader");
          }
          // Clears an object the record may still hold from before the read, so that null in the
          // text leaves no old object behind.
          Object.reset();
          return Ok();
        }}});
}

// --- Options ------------------------------------------------------------------------------------

void ListOptions::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  meta::WriteTypeMeta(out, type_meta);
  WriteText(out, "labelSelector", LabelSelector);
  WriteText(out, "fieldSelector", FieldSelector);
  WriteFlag(out, "watch", Watch);
  WriteFlag(out, "allowWatchBookmarks", AllowWatchBookmarks);
  WriteText(out, "resourceVersion", ResourceVersion);
  WriteText(out, "resourceVersionMatch", ResourceVersionMatch);
  // A timeout of 0 that was set is written, but a limit of 0 is not. With TimeoutSeconds set to 0
  // and Limit at 500 the text holds "timeoutSeconds":0,"limit":500.
  WriteOptional(out, "timeoutSeconds", TimeoutSeconds);
  WriteNumber(out, "limit", Limit);
  WriteText(out, "continue", Continue);
  // Unlike the two watch flags above, a set false is written here, so an explicit refusal differs
  // from leaving the choice open.
  WriteOptional(out, "sendInitialEvents", SendInitialEvents);
  out.EndObject();
}

Result<void> ListOptions::ReadJson(const JsonValue& json, const meta::ReadOptions& options) {
  meta::ReadContext ctx(options, "ListOptions");
  // The table mixes plain and optional members. Each entry passes the member's address, and the
  // member's type selects how its value is read.
  return meta::ReadFields(json, ctx,
                          {meta::KindField(&type_meta),
                           meta::ApiVersionField(&type_meta),
                           {"labelSelector", &LabelSelector},
                           {"fieldSelector", &FieldSelector},
                           {"watch", &Watch},
                           {"allowWatchBookmarks", &AllowWatchBookmarks},
                           {"resourceVersion", &ResourceVersion},
                           {"resourceVersionMatch", &ResourceVersionMatch},
                           {"timeoutSeconds", &TimeoutSeconds},
                           {"limit", &Limit},
                           {"continue", &Continue},
                           {"sendInitialEvents", &SendInitialEvents}});
}

void GetOptions::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  meta::WriteTypeMeta(out, type_meta);
  // With an empty resource version nothing is added after the header.
  WriteText(out, "resourceVersion", ResourceVersion);
  out.EndObject();
}

Result<void> GetOptions::ReadJson(const JsonValue& json, const meta::ReadOptions& options) {
  meta::ReadContext ctx(options, "GetOptions");
  return meta::ReadFields(json, ctx,
                          {meta::KindField(&type_meta),
                           meta::ApiVersionField(&type_meta),
                           {"resourceVersion", &ResourceVersion}});
}

void DeleteOptions::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  meta::WriteTypeMeta(out, type_meta);
  // A grace period of 0 is a real request, to delete at once, and differs from no period given. It
  // therefore has to reach the text as "gracePeriodSeconds":0.
  WriteOptional(out, "gracePeriodSeconds", GracePeriodSeconds);
  WriteOptional(out, "orphanDependents", OrphanDependents);
  WriteText(out, "propagationPolicy", PropagationPolicy);
  WriteTexts(out, "dryRun", DryRun);
  out.EndObject();
}

Result<void> DeleteOptions::ReadJson(const JsonValue& json, const meta::ReadOptions& options) {
  meta::ReadContext ctx(options, "DeleteOptions");
  return meta::ReadFields(json, ctx,
                          {meta::KindField(&type_meta),
                           meta::ApiVersionField(&type_meta),
                           {"gracePeriodSeconds", &GracePeriodSeconds},
                           {"orphanDependents", &OrphanDependents},
                           {"propagationPolicy", &PropagationPolicy},
                           {"dryRun", &DryRun}});
}

namespace {

// CreateOptions and UpdateOptions carry exactly the write-call fields.
template <class T>
void WriteWriteOptionsObject(JsonWriter& out, const T& object) {
  out.BeginObject();
  meta::WriteTypeMeta(out, object.type_meta);
  // The object is passed whole and taken as its WriteOptionsFields part, so a type used with this
  // template needs those fields as well as a type_meta.
  WriteWriteOptions(out, object);
  out.EndObject();
}

// Counterpart of WriteWriteOptionsObject. The three keys here have to match the ones in
// WriteWriteOptions, because both option kinds are read and written through this one pair.
template <class T>
Result<void> ReadWriteOptionsObject(T& object, const JsonValue& json,
                                    const meta::ReadOptions& options) {
  // The name comes from the type itself, so the shared code still reports CreateOptions or
  // UpdateOptions as the record being read.
  meta::ReadContext ctx(options, std::string(T::kTypeName));
  return meta::ReadFields(json, ctx,
                          {meta::KindField(&object.type_meta),
                           meta::ApiVersionField(&object.type_meta),
                           {"dryRun", &object.DryRun},
                           {"fieldManager", &object.FieldManager},
                           {"fieldValidation", &object.FieldValidation}});
}

}  // namespace

void CreateOptions::WriteJson(JsonWriter& out) const { WriteWriteOptionsObject(out, *this); }

Result<void> CreateOptions::ReadJson(const JsonValue& json, const meta::ReadOptions& options) {
  return ReadWriteOptionsObject(*this, json, options);
}

void UpdateOptions::WriteJson(JsonWriter& out) const { WriteWriteOptionsObject(out, *this); }

Result<void> UpdateOptions::ReadJson(const JsonValue& json, const meta::ReadOptions& options) {
  return ReadWriteOptionsObject(*this, json, options);
}

void PatchOptions::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  meta::WriteTypeMeta(out, type_meta);
  // The members are written one by one to keep "force" right after "dryRun". Calling
  // WriteWriteOptions would put the three shared members together and change the order of the
  // text.
  WriteTexts(out, "dryRun", DryRun);
  WriteOptional(out, "force", Force);
  WriteText(out, "fieldManager", FieldManager);
  WriteText(out, "fieldValidation", FieldValidation);
  out.EndObject();
}

Result<void> PatchOptions::ReadJson(const JsonValue& json, const meta::ReadOptions& options) {
  meta::ReadContext ctx(options, "PatchOptions");
  return meta::ReadFields(json, ctx,
                          {meta::KindField(&type_meta),
                           meta::ApiVersionField(&type_meta),
                           {"dryRun", &DryRun},
                           {"force", &Force},
                           {"fieldManager", &FieldManager},
                           {"fieldValidation", &FieldValidation}});
}

// --- Discovery ----------------------------------------------------------------------------------

void ServerAddressByClientCIDR::WriteJson(JsonWriter& out) const {
  // A nested part with no kind or apiVersion of its own. Both members are written even when empty.
  out.BeginObject();
  out.Key("clientCIDR");
  out.String(ClientCIDR);
  out.Key("serverAddress");
  out.String(ServerAddress);
  out.EndObject();
}

Result<void> ServerAddressByClientCIDR::ReadJson(const JsonValue& json,
                                                 const meta::ReadContext& ctx) {
  // Reading goes on under the caller's context and does not start a new one, so the reading rules
  // and the position in the enclosing document carry over to this record.
  return meta::ReadFields(json, ctx,
                          {{"clientCIDR", &ClientCIDR}, {"serverAddress", &ServerAddress}});
}

void APIVersions::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  meta::WriteTypeMeta(out, type_meta);
  // Both lists are written without a check for emptiness, so their keys are present in every
  // answer.
  out.Key("versions");
  meta::WriteStringList(out, Versions);
  out.Key("serverAddressByClientCIDRs");
  meta::WriteRecordList(out, ServerAddressByClientCIDRs);
  out.EndObject();
}

Result<void> APIVersions::ReadJson(const JsonValue& json, const meta::ReadOptions& options) {
  meta::ReadContext ctx(options, "APIVersions");
  return meta::ReadFields(json, ctx,
                          {meta::KindField(&type_meta),
                           meta::ApiVersionField(&type_meta),
                           {"versions", &Versions},
                           {"serverAddressByClientCIDRs", &ServerAddressByClientCIDRs}});
}

void GroupVersionForDiscovery::WriteJson(JsonWriter& out) const {
  // Holds the full form and the bare version side by side, such as "apps/v1" and "v1". They are
  // written as stored; nothing here checks that they agree.
  out.BeginObject();
  out.Key("groupVersion");
  out.String(GroupVersion);
  out.Key("version");
  out.String(Version);
  out.EndObject();
}

Result<void> GroupVersionForDiscovery::ReadJson(const JsonValue& json,
                                                const meta::ReadContext& ctx) {
  return meta::ReadFields(json, ctx, {{"groupVersion", &GroupVersion}, {"version", &Version}});
}

void APIGroup::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  meta::WriteTypeMeta(out, type_meta);
  out.Key("name");
  out.String(Name);
  out.Key("versions");
  meta::WriteRecordList(out, Versions);
  out.Key("preferredVersion");
  // The preferred version is a plain member and not an optional. A group that has none still
  // writes an object, {"groupVersion":"","version":""}.
  PreferredVersion.WriteJson(out);
  out.EndObject();
}

// Entry point for a group that is a document of its own: it starts a context and leaves the field
// table to the overload below, so both ways of reading share one table.
Result<void> APIGroup::ReadJson(const JsonValue& json, const meta::ReadOptions& options) {
  return ReadJson(json, meta::ReadContext(options, "APIGroup"));
}

// Also serves a group that is an element of a larger document, where the caller's context already
// knows the position.
Result<void> APIGroup::ReadJson(const JsonValue& json, const meta::ReadContext& ctx) {
  return meta::ReadFields(json, ctx,
                          {meta::KindField(&type_meta),
                           meta::ApiVersionField(&type_meta),
                           {"name", &Name},
                           {"versions", &Versions},
                           {"preferredVersion", &PreferredVersion}});
}

void APIGroupList::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  meta::WriteTypeMeta(out, type_meta);
  out.Key("groups");
  meta::WriteRecordList(out, Groups);
  out.EndObject();
}

Result<void> APIGroupList::ReadJson(const JsonValue& json, const meta::ReadOptions& options) {
  meta::ReadContext ctx(options, "APIGroupList");
  return meta::ReadFields(
      json, ctx,
      {meta::KindField(&type_meta), meta::ApiVersionField(&type_meta), {"groups", &Groups}});
}

void APIResource::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  out.Key("name");
  out.String(Name);
  out.Key("singularName");
  out.String(SingularName);
  // Written even when false, unlike a member sent through WriteFlag, so a cluster-wide resource
  // says so in the text.
  out.Key("namespaced");
  out.Bool(Namespaced);
  // Group, version and short names are the members that may be missing. A resource with Name
  // "pods", Namespaced true, Kind "Pod" and Verbs {"get"} gives
  // {"name":"pods","singularName":"","namespaced":true,"kind":"Pod","verbs":["get"]}.
  WriteText(out, "group", Group);
  WriteText(out, "version", Version);
  out.Key("kind");
  out.String(Kind);
  out.Key("verbs");
  meta::WriteStringList(out, Verbs);
  WriteTexts(out, "shortNames", ShortNames);
  out.EndObject();
}

Result<void> APIResource::ReadJson(const JsonValue& json, const meta::ReadContext& ctx) {
  // The reader lists the optional members next to the fixed ones. Whether a member may be absent
  // is decided only on the writing side.
  return meta::ReadFields(json, ctx,
                          {{"name", &Name},
                           {"singularName", &SingularName},
                           {"namespaced", &Namespaced},
                           {"group", &Group},
                           {"version", &Version},
                           {"kind", &Kind},
                           {"verbs", &Verbs},
                           {"shortNames", &ShortNames}});
}

void APIResourceList::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  meta::WriteTypeMeta(out, type_meta);
  out.Key("groupVersion");
  out.String(GroupVersion);
  // The JSON key is "resources" although the member is called APIResources; the reader below uses
  // the same key.
  out.Key("resources");
  meta::WriteRecordList(out, APIResources);
  out.EndObject();
}

Result<void> APIResourceList::ReadJson(const JsonValue& json, const meta::ReadOptions& options) {
  meta::ReadContext ctx(options, "APIResourceList");
  return meta::ReadFields(json, ctx,
                          {meta::KindField(&type_meta),
                           meta::ApiVersionField(&type_meta),
                           {"groupVersion", &GroupVersion},
                           {"resources", &APIResources}});
}

}  // namespace pr::scheme
