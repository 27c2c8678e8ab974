#include "cluster/route_client.h"

#include "cluster/call/feature_gates.h"
#include "cluster/http_transport.h"

namespace pr::cluster {
namespace {

RouteClient Assemble(const ClientSettings& settings, System& system, ServerLocation location,
                     http::HttpClient http) {
  // Read (and reported) whether or not the settings name a content type.
  const CborSwitches& cbor = ProcessCborSwitches(system);
  RouteClient client;
  client.location = std::move(location);
  client.accept_content_types = settings.content.accept_content_types;
  client.content_type = settings.content.content_type;
  if (client.content_type.empty()) {
    client.content_type = cbor.allow && cbor.prefer ? "application/cbor" : "application/json";
  }
  client.group_version = settings.content.group_version;
  client.serializers = settings.content.serializers;
  client.system = &system;
  client.rate_limiter = MakeRateLimiter(settings.qps, settings.burst, system);
  client.backoff = BackoffFromEnvironment(system);
  client.http = std::move(http);
  return client;
}

}  // namespace

Result<RouteClient> MakeRouteClientWith(const ClientSettings& settings, System& system,
                                        http::HttpClient http) {
  Result<ServerLocation> location = LocateServer(settings);
  if (!location.ok()) return location.error();
  return Assemble(settings, system, std::move(location).value(), std::move(http));
}

Result<RouteClient> MakeRouteClient(const ClientSettings& settings, System& system) {
  // The location is checked before the HTTP client is made, so a bad host fails before any
  // TLS file or credential is read.
  Result<ServerLocation> location = LocateServer(settings);
  if (!location.ok()) return location.error();
  Result<http::HttpClient> http = MakeHttpClient(settings, system);
  if (!http.ok()) return http.error();
  return Assemble(settings, system, std::move(location).value(), std::move(http).value());
}

}  // namespace pr::cluster
