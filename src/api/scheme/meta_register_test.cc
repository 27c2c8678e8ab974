#include "api/scheme/meta_register.h"

#include <gtest/gtest.h>

#include "api/meta/status.h"
#include "api/scheme/meta_kinds.h"
#include "api/scheme/process_scheme.h"

namespace pr::scheme {
namespace {

constexpr char kPath[] = "publish-route/api/scheme.";

std::map<meta::GroupVersionKind, std::string> MetaKindsOf(const meta::GroupVersion& gv) {
  const std::string path = kPath;
  std::map<meta::GroupVersionKind, std::string> want = {
      {gv.WithKind("WatchEvent"), path + "WatchEvent"},
      {{gv.group, meta::kInternalVersion, "WatchEvent"}, path + "InternalEvent"},
      {{"", "v1", "Status"}, "publish-route/api/meta.Status"},
      {{"", "v1", "APIVersions"}, path + "APIVersions"},
      {{"", "v1", "APIGroupList"}, path + "APIGroupList"},
      {{"", "v1", "APIGroup"}, path + "APIGroup"},
      {{"", "v1", "APIResourceList"}, path + "APIResourceList"},
  };
  for (const char* kind : {"ListOptions", "GetOptions", "DeleteOptions", "CreateOptions",
                           "UpdateOptions", "PatchOptions"}) {
    want[gv.WithKind(kind)] = path + kind;
  }
  return want;
}

TEST(MetaRegisterTest, RegistersTheMetaKindsOnceForAGroupVersion) {
  const meta::GroupVersion gv{"traefik.io", "v1alpha1"};
  Scheme scheme;
  AddToGroupVersion(scheme, gv);
  SchemeContents first = scheme.Contents();
  EXPECT_EQ(first.known_types, MetaKindsOf(gv));
  EXPECT_EQ(first.unversioned_kinds,
            (std::map<std::string, std::string>{
                {"Status", "publish-route/api/meta.Status"},
                {"APIVersions", std::string(kPath) + "APIVersions"},
                {"APIGroupList", std::string(kPath) + "APIGroupList"},
                {"APIGroup", std::string(kPath) + "APIGroup"},
                {"APIResourceList", std::string(kPath) + "APIResourceList"},
            }));
  // The watch event's kinds keep registration order: the group version, then internal.
  EXPECT_EQ(
      first.kinds_by_type.at(std::string(kPath) + "InternalEvent"),
      (std::vector<meta::GroupVersionKind>{{"traefik.io", meta::kInternalVersion, "WatchEvent"}}));
  EXPECT_EQ(first.conversions.count(
                {std::string(kPath) + "UrlValues", std::string(kPath) + "TableOptions"}),
            1u);
  EXPECT_EQ(
      first.conversions.count({"publish-route/api/meta.Status", "publish-route/api/meta.Status"}),
      1u);

  AddToGroupVersion(scheme, gv);
  EXPECT_EQ(scheme.Contents(), first);
}

TEST(MetaRegisterTest, ProcessSchemeHoldsTheMetaKindsForV1BeforeMain) {
  const Scheme& scheme = ProcessScheme();
  EXPECT_EQ(&scheme, &ProcessScheme());
  EXPECT_EQ(scheme.name(), "publish-route");
  const auto known = scheme.Contents().known_types;
  for (const auto& [gvk, type] : MetaKindsOf({"", "v1"})) {
    SCOPED_TRACE(gvk.String());
    auto it = known.find(gvk);
    ASSERT_NE(it, known.end());
    EXPECT_EQ(it->second, type);
  }
  Result<std::unique_ptr<meta::Object>> status = scheme.New({"", "v1", "Status"});
  ASSERT_TRUE(status.ok()) << status.error().text();
  EXPECT_NE(dynamic_cast<meta::Status*>(status->get()), nullptr);
}

TEST(MetaRegisterTest, QueryParametersConvertToListOptions) {
  Scheme scheme;
  AddToGroupVersion(scheme, {"", "v1"});
  struct Case {
    std::map<std::string, std::vector<std::string>> values;
    // Empty when the conversion must succeed; otherwise the exact error text, and `want` is not
    // looked at.
    std::string want_error;
    ListOptions want;
  } cases[] = {
      {{}, "", {}},
      {{{"labelSelector", {"app=maple", "ignored"}},
        {"fieldSelector", {"metadata.name=x"}},
        {"watch", {"true"}},
        {"allowWatchBookmarks", {"1"}},
        {"resourceVersion", {"42"}},
        {"resourceVersionMatch", {"NotOlderThan"}},
        {"timeoutSeconds", {"30"}},
        {"limit", {"-5"}},
        {"continue", {"tok"}},
        {"sendInitialEvents", {"false"}},
        {"unknown", {"x"}}},
       "",
       [] {
         // Only the first labelSelector text counts, "1" reads as true, a negative limit passes
         // through, and the unknown parameter is ignored without an error.
         ListOptions o;
         o.LabelSelector = "app=maple";
         o.FieldSelector = "metadata.name=x";
         o.Watch = true;
         o.AllowWatchBookmarks = true;
         o.ResourceVersion = "42";
         o.ResourceVersionMatch = "NotOlderThan";
         o.TimeoutSeconds = 30;
         o.Limit = -5;
         o.Continue = "tok";
         o.SendInitialEvents = false;
         return o;
       }()},
      {{{"watch", {"maybe"}}}, R"(query parameter "watch": invalid boolean "maybe")", {}},
      {{{"limit", {"10x"}}}, R"(query parameter "limit": invalid integer "10x")", {}},
      {{{"timeoutSeconds", {""}}}, R"(query parameter "timeoutSeconds": invalid integer "")", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want_error);
    UrlValues in{c.values};
    ListOptions out;
    Result<void> r = scheme.ConvertValue(in, &out);
    if (!c.want_error.empty()) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().text(), c.want_error);
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(out, c.want);
  }

  ListOptions kept;
  kept.Limit = 3;
  kept.TimeoutSeconds = 99;
  // For timeoutSeconds an empty list differs from a list holding one empty text: the first resets
  // the field, the second is the invalid integer case in the table above.
  ASSERT_TRUE(scheme.ConvertValue(UrlValues{{{"timeoutSeconds", {}}}}, &kept).ok());
  EXPECT_EQ(kept.Limit, 3) << "absent parameters leave their fields alone";
  EXPECT_EQ(kept.TimeoutSeconds, std::nullopt) << "an empty list gives the empty value";
}

TEST(MetaRegisterTest, QueryParametersConvertToTheOtherOptions) {
  Scheme scheme;
  AddToGroupVersion(scheme, {"", "v1"});
  // One parameter set feeds six option records; each takes the parameters it has fields for, and
  // the others cause no error.
  UrlValues in{{{"dryRun", {"All", "Other"}},
                {"fieldManager", {"publish-route"}},
                {"fieldValidation", {"Strict"}},
                {"force", {"T"}},
                {"gracePeriodSeconds", {"0"}},
                {"orphanDependents", {"F"}},
                {"propagationPolicy", {"Foreground"}},
                {"resourceVersion", {"7"}},
                {"includeObject", {"Metadata"}}}};
  // Unlike the single-valued fields, dryRun keeps its whole list.
  const std::vector<std::string> dry_run{"All", "Other"};

  CreateOptions create;
  ASSERT_TRUE(scheme.ConvertValue(in, &create).ok());
  EXPECT_EQ(create.DryRun, dry_run);
  EXPECT_EQ(create.FieldManager, "publish-route");
  EXPECT_EQ(create.FieldValidation, "Strict");
  UpdateOptions update;
  ASSERT_TRUE(scheme.ConvertValue(in, &update).ok());
  EXPECT_EQ(static_cast<const WriteOptionsFields&>(update),
            static_cast<const WriteOptionsFields&>(create));
  PatchOptions patch;
  ASSERT_TRUE(scheme.ConvertValue(in, &patch).ok());
  EXPECT_EQ(patch.Force, std::optional<bool>(true));
  EXPECT_EQ(patch.FieldManager, "publish-route");
  DeleteOptions del;
  ASSERT_TRUE(scheme.ConvertValue(in, &del).ok());
  // Zero has to arrive as a present value, distinct from an absent one.
  EXPECT_EQ(del.GracePeriodSeconds, std::optional<int64_t>(0));
  EXPECT_EQ(del.OrphanDependents, std::optional<bool>(false));
  EXPECT_EQ(del.PropagationPolicy, "Foreground");
  EXPECT_EQ(del.DryRun, dry_run);
  GetOptions get;
  ASSERT_TRUE(scheme.ConvertValue(in, &get).ok());
  EXPECT_EQ(get.ResourceVersion, "7");
  TableOptions table;
  ASSERT_TRUE(scheme.ConvertValue(in, &table).ok());
  EXPECT_EQ(table.IncludeObject, "Metadata");
}

TEST(MetaRegisterTest, ValueConversions) {
  Scheme scheme;
  AddToGroupVersion(scheme, {"", "v1"});

  std::optional<int64_t> maybe;
  // Starts non-zero so that the conversion has to write the 0 checked below.
  int64_t plain = 5;
  ASSERT_TRUE(scheme.ConvertValue(maybe, &plain).ok());
  EXPECT_EQ(plain, 0) << "an absent value gives the plain zero";
  // ConvertValue looks up the static types, so the explicit int64_t matters: a bare 7 would ask
  // for a conversion from int.
  ASSERT_TRUE(scheme.ConvertValue(int64_t{7}, &maybe).ok());
  EXPECT_EQ(maybe, std::optional<int64_t>(7));
  std::optional<std::string> text = "x";
  std::string out;
  ASSERT_TRUE(scheme.ConvertValue(text, &out).ok());
  EXPECT_EQ(out, "x");
  bool flag = true;
  ASSERT_TRUE(scheme.ConvertValue(std::optional<bool>(), &flag).ok());
  EXPECT_FALSE(flag);

  using Texts = std::vector<std::string>;
  ASSERT_TRUE(scheme.ConvertValue(Texts{"-9223372036854775808"}, &plain).ok());
  EXPECT_EQ(plain, INT64_MIN);
  // One above INT64_MAX is refused, not wrapped. The text lacks the query parameter prefix seen
  // earlier because no parameter name is involved here.
  Result<void> too_big = scheme.ConvertValue(Texts{"9223372036854775808"}, &plain);
  ASSERT_FALSE(too_big.ok());
  EXPECT_EQ(too_big.error().text(), R"(invalid integer "9223372036854775808")");
  std::optional<bool> maybe_flag = true;
  ASSERT_TRUE(scheme.ConvertValue(Texts{}, &maybe_flag).ok());
  EXPECT_EQ(maybe_flag, std::nullopt);
  // The first text decides: "FALSE" gives false and the "true" after it is ignored.
  ASSERT_TRUE(scheme.ConvertValue(Texts{"FALSE", "true"}, &maybe_flag).ok());
  EXPECT_EQ(maybe_flag, std::optional<bool>(false));
}

}  // namespace
}  // namespace pr::scheme
