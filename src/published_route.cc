#include "published_route.h"

#include <string>

namespace pr {

std::unique_ptr<v1alpha1::IngressRoute> BuildPublishedRoute() {
  auto route = std::make_unique<v1alpha1::IngressRoute>();
  route->ObjectMeta.Name = "maple-notes";

  v1alpha1::Service service;
  service.Kind = "Service";
  service.Name = "external-db-svc";
  service.Namespace = "default";
  service.PassHostHeader = false;
  service.Port = 80;
  service.ResponseForwarding.FlushInterval = "10ms";
  service.Scheme = "http";
  // A sticky cookie with every member empty; written out in full all the same.
  service.Sticky.Cookie = v1alpha1::Cookie{.HttpOnly = false, .Name = "", .Secure = false};
  service.Strategy = "wrr";
  service.Weight = 0;

  v1alpha1::Route rule;
  rule.Kind = "Rule";
  rule.Match = "Host(`" + route->ObjectMeta.Name + "." + kPublishingDomain + "`)";
  // Present with no elements, so the body carries [] rather than null.
  rule.Middlewares.emplace();
  rule.Observability = {.AccessLogs = true, .Metrics = true, .Tracing = true};
  rule.Priority = 10;
  rule.Services = std::vector<v1alpha1::Service>{std::move(service)};

  route->Spec.EntryPoints = std::vector<std::string>{"websecure", "web"};
  route->Spec.Routes = std::vector<v1alpha1::Route>{std::move(rule)};
  return route;
}

}  // namespace pr
