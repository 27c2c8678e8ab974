#include "published_route.h"

#include <gtest/gtest.h>

#include "api/scheme/serializer_set.h"
#include "api/types/v1alpha1/register.h"

namespace pr {
namespace {

// The request body the route becomes: the JSON entry of a serializer set over a scheme that
// knows the route types, encoding for "traefik.io"/"v1alpha1".
std::string EncodeBody(v1alpha1::IngressRoute& route) {
  // A scheme local to the call, so repeated calls (three in the last test) never register the
  // types twice in one scheme.
  scheme::Scheme types("published-route-test");
  EXPECT_TRUE(v1alpha1::AddToScheme(types).ok());
  const auto set = scheme::SerializerSet::New(types);
  Result<const scheme::SerializerInfo*> json = set->EntryForMediaType(scheme::kMediaTypeJson);
  EXPECT_TRUE(json.ok());
  // EXPECT_TRUE records a failure but carries on, so this return keeps the dereference below from
  // reaching an error result.
  if (!json.ok()) return "";
  Result<std::string> body =
      set->EncoderForVersion(**json, v1alpha1::SchemeGroupVersion).Encode(route);
  EXPECT_TRUE(body.ok()) << body.error().text();
  return body.ok() ? *body : "";
}

TEST(PublishedRouteTest, BodyByteForByte) {
  const std::unique_ptr<v1alpha1::IngressRoute> route = BuildPublishedRoute();
  EXPECT_EQ(route->TypeMeta, meta::TypeMeta{});
  EXPECT_EQ(route->ObjectMeta.Namespace, "");
  EXPECT_EQ(EncodeBody(*route),
            R"j({"kind":"IngressRoute","apiVersion":"traefik.io/v1alpha1",)j"
            R"j("metadata":{"name":"maple-notes"},)j"
            R"j("spec":{"entryPoints":["websecure","web"],)j"
            R"j("routes":[{"kind":"Rule","match":"Host(`maple-notes.example.com`)",)j"
            R"j("middlewares":[],)j"
            R"j("observability":{"accessLogs":true,"metrics":true,"tracing":true},)j"
            R"j("priority":10,)j"
            R"j("services":[{"kind":"Service","name":"external-db-svc","namespace":"default",)j"
            R"j("passHostHeader":false,"port":80,"responseForwarding":{"flushInterval":"10ms"},)j"
            R"j("scheme":"http","sticky":{"cookie":{"httpOnly":false,"name":"","secure":false}},)j"
            R"j("strategy":"wrr","weight":0}]}]}})j"
            "\n");
  // The encoder fills the header only for the write.
  EXPECT_EQ(route->TypeMeta, meta::TypeMeta{});
}

TEST(PublishedRouteTest, MiddlewaresPresentAndEmpty) {
  const auto route = BuildPublishedRoute();
  ASSERT_TRUE(route->Spec.Routes.has_value());
  ASSERT_EQ(route->Spec.Routes->size(), 1u);
  const auto& middlewares = (*route->Spec.Routes)[0].Middlewares;
  // ASSERT, not EXPECT: an absent list ends the test here, before it is dereferenced.
  ASSERT_TRUE(middlewares.has_value());
  EXPECT_TRUE(middlewares->empty());
}

TEST(PublishedRouteTest, BuildsAreEqualButSeparate) {
  const auto first = BuildPublishedRoute();
  const auto second = BuildPublishedRoute();
  ASSERT_NE(first.get(), second.get());
  EXPECT_EQ(*first, *second);
  const std::string before = EncodeBody(*second);

  // The edits go from a top-level string down to a nested service's port, so storage shared at any
  // of these depths would alter the second route's encoding.
  first->ObjectMeta.Name = "changed";
  first->Spec.EntryPoints->push_back("extra");
  (*first->Spec.Routes)[0].Middlewares->push_back({.Name = "m", .Namespace = "default"});
  (*(*first->Spec.Routes)[0].Services)[0].Port = 81;
  EXPECT_EQ(EncodeBody(*second), before);
  // A build made after the edits would reveal content kept between calls.
  EXPECT_EQ(EncodeBody(*BuildPublishedRoute()), before);
}

}  // namespace
}  // namespace pr
