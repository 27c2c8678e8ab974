// JSON form of the route records. Every member of the route's own records is written, in
// declared order, whatever its value: the server sees exactly the record, with no member
// guessed away for being empty.
#include "api/types/v1alpha1/ingressroute.h"

namespace pr::v1alpha1 {

using meta::ReadContext;
using meta::ReadFields;
using meta::WriteRecordList;
using meta::WriteStringList;

void Middleware::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  out.Key("name");
  out.String(Name);
  out.Key("namespace");
  out.String(Namespace);
  out.EndObject();
}

// Maps each key to the member it fills. The keys must match those in WriteJson: one missing here
// would be dropped by a lenient read and refused as unknown by a strict one, so the record could
// not read back its own output.
Result<void> Middleware::ReadJson(const JsonValue& json, const ReadContext& ctx) {
  return ReadFields(json, ctx, {{"name", &Name}, {"namespace", &Namespace}});
}

// Flags that are false are written too, so a default record gives three explicit false members.
void Observability::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  out.Key("accessLogs");
  out.Bool(AccessLogs);
  out.Key("metrics");
  out.Bool(Metrics);
  out.Key("tracing");
  out.Bool(Tracing);
  out.EndObject();
}

Result<void> Observability::ReadJson(const JsonValue& json, const ReadContext& ctx) {
  return ReadFields(json, ctx,
                    {{"accessLogs", &AccessLogs}, {"metrics", &Metrics}, {"tracing", &Tracing}});
}

// An empty interval is still written, as {"flushInterval":""}.
void ResponseForwarding::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  out.Key("flushInterval");
  out.String(FlushInterval);
  out.EndObject();
}

Result<void> ResponseForwarding::ReadJson(const JsonValue& json, const ReadContext& ctx) {
  return ReadFields(json, ctx, {{"flushInterval", &FlushInterval}});
}

void Cookie::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  out.Key("httpOnly");
  out.Bool(HttpOnly);
  out.Key("name");
  out.String(Name);
  out.Key("secure");
  out.Bool(Secure);
  out.EndObject();
}

Result<void> Cookie::ReadJson(const JsonValue& json, const ReadContext& ctx) {
  return ReadFields(json, ctx, {{"httpOnly", &HttpOnly}, {"name", &Name}, {"secure", &Secure}});
}

void Sticky::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  out.Key("cookie");
  // Inside this class Cookie names the member, which hides the type of the same name. It is held
  // by value, so "cookie" is written as an object even when nothing was set.
  Cookie.WriteJson(out);
  out.EndObject();
}

Result<void> Sticky::ReadJson(const JsonValue& json, const ReadContext& ctx) {
  return ReadFields(json, ctx, {{"cookie", &Cookie}});
}

// A Key call must be followed by exactly one value. For the two nested records that value is the
// whole object their own WriteJson emits, including its Begin and End calls.
void Service::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  out.Key("kind");
  out.String(Kind);
  out.Key("name");
  out.String(Name);
  out.Key("namespace");
  out.String(Namespace);
  out.Key("passHostHeader");
  out.Bool(PassHostHeader);
  out.Key("port");
  // Port and weight are written as JSON numbers, zero included, so an unset port appears as 0.
  out.Int(Port);
  out.Key("responseForwarding");
  ResponseForwarding.WriteJson(out);
  out.Key("scheme");
  out.String(Scheme);
  out.Key("sticky");
  Sticky.WriteJson(out);
  out.Key("strategy");
  out.String(Strategy);
  out.Key("weight");
  out.Int(Weight);
  out.EndObject();
}

// A new member needs an entry here as well as a Key and value pair in WriteJson. The nested
// records are listed by address like the scalars.
Result<void> Service::ReadJson(const JsonValue& json, const ReadContext& ctx) {
  return ReadFields(json, ctx,
                    {{"kind", &Kind},
                     {"name", &Name},
                     {"namespace", &Namespace},
                     {"passHostHeader", &PassHostHeader},
                     {"port", &Port},
                     {"responseForwarding", &ResponseForwarding},
                     {"scheme", &Scheme},
                     {"sticky", &Sticky},
                     {"strategy", &Strategy},
                     {"weight", &Weight}});
}

void Route::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  out.Key("kind");
  out.String(Kind);
  out.Key("match");
  out.String(Match);
  out.Key("middlewares");
  // A list that was never set is written as null: a default Route gives "middlewares": null and
  // "services": null.
  WriteRecordList(out, Middlewares);
  out.Key("observability");
  Observability.WriteJson(out);
  out.Key("priority");
  out.Int(Priority);
  out.Key("services");
  WriteRecordList(out, Services);
  out.EndObject();
}

// Reads the same six keys that WriteJson emits, with the lists and the nested record filled
// through the same table as the scalars.
Result<void> Route::ReadJson(const JsonValue& json, const ReadContext& ctx) {
  return ReadFields(json, ctx,
                    {{"kind", &Kind},
                     {"match", &Match},
                     {"middlewares", &Middlewares},
                     {"observability", &Observability},
                     {"priority", &Priority},
                     {"services", &Services}});
}

void IngressRouteSpec::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  out.Key("entryPoints");
  // Unset and empty differ on the wire: a set but empty entry point list gives [], and callers who
  // want that must set the list explicitly.
  WriteStringList(out, EntryPoints);
  out.Key("routes");
  WriteRecordList(out, Routes);
  out.EndObject();
}

Result<void> IngressRouteSpec::ReadJson(const JsonValue& json, const ReadContext& ctx) {
  return ReadFields(json, ctx, {{"entryPoints", &EntryPoints}, {"routes", &Routes}});
}

void IngressRoute::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  // Adds kind and apiVersion straight into the object just opened, not as a nested object, so it
  // has to come after BeginObject. Placing it first puts the header ahead of metadata and spec.
  meta::WriteTypeMeta(out, TypeMeta);
  out.Key("metadata");
  ObjectMeta.WriteJson(out);
  out.Key("spec");
  Spec.WriteJson(out);
  out.EndObject();
}

// Entry point for a whole document. It starts the context with the record's type name, which is
// how strict errors come to read: unknown field "status" in IngressRoute.
Result<void> IngressRoute::ReadJson(const JsonValue& json, const meta::ReadOptions& options) {
  return ReadJson(json, ReadContext(options, std::string(kTypeName)));
}

// Reads within a context the caller already has. Kind and apiVersion are two keys that share the
// one TypeMeta member, so they go through field helpers instead of a plain member address.
Result<void> IngressRoute::ReadJson(const JsonValue& json, const ReadContext& ctx) {
  return ReadFields(json, ctx,
                    {meta::KindField(&TypeMeta),
                     meta::ApiVersionField(&TypeMeta),
                     {"metadata", &ObjectMeta},
                     {"spec", &Spec}});
}

// The header counts: a record decoded from text that names its kind differs from an otherwise
// equal one whose TypeMeta is empty.
bool IngressRoute::operator==(const IngressRoute& other) const {
  return TypeMeta == other.TypeMeta && ObjectMeta == other.ObjectMeta && Spec == other.Spec;
}

// Has the same outer shape as a single route, but "metadata" holds the list's own ListMeta, and
// each item writes its own header inside "items".
void IngressRouteList::WriteJson(JsonWriter& out) const {
  out.BeginObject();
  meta::WriteTypeMeta(out, TypeMeta);
  out.Key("metadata");
  ListMeta.WriteJson(out);
  out.Key("items");
  WriteRecordList(out, Items);
  out.EndObject();
}

// Builds the context itself, so errors at the top level carry the list's type name and not that of
// its items.
Result<void> IngressRouteList::ReadJson(const JsonValue& json, const meta::ReadOptions& options) {
  return ReadFields(json, ReadContext(options, std::string(kTypeName)),
                    {meta::KindField(&TypeMeta),
                     meta::ApiVersionField(&TypeMeta),
                     {"metadata", &ListMeta},
                     {"items", &Items}});
}

// Items are compared with their headers and in order, so the same routes listed in another order
// are not equal.
bool IngressRouteList::operator==(const IngressRouteList& other) const {
  return TypeMeta == other.TypeMeta && ListMeta == other.ListMeta && Items == other.Items;
}

}  // namespace pr::v1alpha1
