#include "cluster/settings/kubeconfig_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace pr::cluster {
namespace {

TEST(CleanInstallHintTest, ReplacesWhatIsNotPrintable) {
  const struct {
    std::string hint, cleaned;
  } cases[] = {
      {"brew install x", "brew install x"},
      {"tab\tcr\rvt\vff\fnl\n", "tab\tcr\rvt\vff\fnl\n"},
      {"\x1b[31mred", "U+001B[31mred"},
      {std::string("nul\0end", 7), "nulU+0000end"},
      {"del\x7f", "delU+007F"},
      {"c1\xC2\x85", "c1U+0085"},  // NEL is a control, not a separator
      {"nbsp\xC2\xA0"
       "ideo\xE3\x80\x80",
       "nbsp\xC2\xA0"
       "ideo\xE3\x80\x80"},  // separators stay
      {"private\xEE\x80\x80", "privateU+E000"},
      {"emoji\xF0\x9F\x98\x80", "emoji\xF0\x9F\x98\x80"},
      {"bidi\xE2\x80\xAE", "bidiU+202E"},
      {"bad\xFF", "bad\xEF\xBF\xBD"},  // not UTF-8: read as U+FFFD, a symbol
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hint);
    EXPECT_EQ(c.cleaned, CleanInstallHint(c.hint));
  }
}

TEST(IsHttpsHostTest, SchemeAfterPuttingHttpInFront) {
  const struct {
    std::string host;
    bool https;
  } cases[] = {
      {"https://10.0.0.1:6443", true},
      {"HTTPS://h/prefix", true},
      {"http://h", false},
      {"", false},  // localhost
      {"10.0.0.1:6443", false},
      {"h:443", false},
      {"https:6443", false},    // scheme without host: taken as host "https", port 6443
      {"https://[::1", false},  // does not parse even with http:// in front
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(c.https, IsHttpsHost(c.host));
  }
}

}  // namespace
}  // namespace pr::cluster
