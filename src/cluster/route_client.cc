#include "cluster/route_client.h"

#include "cluster/http_transport.h"

namespace pr::cluster {
namespace {

RouteClient Assemble(const ClientSettings& settings, const RouteClientEnvironment& environment,
                     ServerLocation location, http::HttpClient http) {
  RouteClient client;
  client.location = std::move(location);
  client.accept_content_types = settings.content.accept_content_types;
  client.content_type = settings.content.content_type;
  if (client.content_type.empty()) {
    bool cbor = environment.cbor.allow && environment.cbor.prefer;
    client.content_type = cbor ? "application/cbor" : "application/json";
  }
  client.group_version = settings.content.group_version;
  client.serializers = settings.content.serializers;
  client.clock = environment.clock;
  client.rate_limiter = MakeRateLimiter(settings.qps, settings.burst, *environment.clock);
  client.backoff = BackoffFromEnvironment(environment.env);
  client.http = std::move(http);
  return client;
}

}  // namespace

Result<RouteClient> MakeRouteClientWith(const ClientSettings& settings,
                                        const RouteClientEnvironment& environment,
                                        http::HttpClient http) {
  Result<ServerLocation> location = LocateServer(settings);
  if (!location.ok()) return location.error();
  return Assemble(settings, environment, std::move(location).value(), std::move(http));
}

Result<RouteClient> MakeRouteClient(const ClientSettings& settings) {
  // The location is checked before the HTTP client is made, so a bad host fails before any
  // TLS file or credential is read.
  Result<ServerLocation> location = LocateServer(settings);
  if (!location.ok()) return location.error();
  Result<http::HttpClient> http = MakeHttpClient(settings);
  if (!http.ok()) return http.error();
  RouteClientEnvironment environment{ProcessCborSwitches(), ProcessEnvironment(), &SystemClock()};
  return Assemble(settings, environment, std::move(location).value(), std::move(http).value());
}

}  // namespace pr::cluster
