/*
 * Runs OptionSet over tables of argument lists and compares the usage text byte for byte. Each
 * table row gets a fresh option set from KubeconfigOptions, so no value leaks from one row into
 * the next. The first table covers lists that parse to the end or to a stopping word, the second
 * those that end in help or an error.
 */
#include "base/flags.h"

#include <gtest/gtest.h>

namespace pr {
namespace {

// Not empty, so the rows that expect "" show that an empty value was stored and not that nothing
// happened.
constexpr char kDefault[] = "/home/u/.kube/config";

OptionSet KubeconfigOptions() {
  OptionSet options("./bin/publish-route");
  options.DefineString("kubeconfig", kDefault, "(optional) absolute path to the kubeconfig file");
  return options;
}

TEST(FlagsTest, ParsesAndStops) {
  // Values are taken as they stand: after "-kubeconfig" even "-h" or "--" is the value. A "--"
  // that ends the options is absent from want_rest because it is consumed, while "word", "-" and
  // "" stay as the first remaining argument.
  static const struct {
    std::vector<std::string> args;
    const char* want_value;
    std::vector<std::string> want_rest;
  } kCases[] = {
      {{}, kDefault, {}},
      {{"-kubeconfig", "/a"}, "/a", {}},
      {{"--kubeconfig", "/a"}, "/a", {}},
      {{"-kubeconfig=/a"}, "/a", {}},
      {{"--kubeconfig=/a"}, "/a", {}},
      {{"-kubeconfig="}, "", {}},
      {{"-kubeconfig=a=b="}, "a=b=", {}},
      {{"-kubeconfig", "-h"}, "-h", {}},
      {{"-kubeconfig", "--"}, "--", {}},
      {{"-kubeconfig", ""}, "", {}},
      {{"-kubeconfig", "/a", "--kubeconfig=/b"}, "/b", {}},
      {{"-kubeconfig", "/a", "--", "-kubeconfig", "/b"}, "/a", {"-kubeconfig", "/b"}},
      {{"--", "-kubeconfig", "/b"}, kDefault, {"-kubeconfig", "/b"}},
      {{"word", "-kubeconfig", "/b"}, kDefault, {"word", "-kubeconfig", "/b"}},
      {{"-", "-kubeconfig", "/b"}, kDefault, {"-", "-kubeconfig", "/b"}},
      {{"", "-kubeconfig", "/b"}, kDefault, {"", "-kubeconfig", "/b"}},
      {{"-kubeconfig", "/a", "w", "-x"}, "/a", {"w", "-x"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    OptionSet options = KubeconfigOptions();
    ParseOutcome outcome = options.Parse(c.args);
    // ASSERT ends the whole test at the first row that fails to parse and shows its message.
    ASSERT_EQ(outcome.status, ParseStatus::kParsed) << outcome.message;
    EXPECT_EQ(outcome.message, "");
    EXPECT_EQ(options.Value("kubeconfig"), c.want_value);
    EXPECT_EQ(outcome.rest, c.want_rest);
  }
}

TEST(FlagsTest, HelpAndErrors) {
  // Names match whole and by case, so "-kube" and "-Kubeconfig" are unknown. Help is recognised
  // even with "=" after it. Messages about unknown options show one dash even when two were given,
  // while syntax errors quote the argument as it came.
  static const struct {
    std::vector<std::string> args;
    ParseStatus want_status;
    const char* want_message;
  } kCases[] = {
      {{"-h"}, ParseStatus::kHelp, ""},
      {{"--help"}, ParseStatus::kHelp, ""},
      {{"--h=x"}, ParseStatus::kHelp, ""},
      {{"-help="}, ParseStatus::kHelp, ""},
      {{"-kubeconfig", "/a", "-h", "-x"}, ParseStatus::kHelp, ""},
      {{"-x"}, ParseStatus::kError, "flag provided but not defined: -x"},
      {{"--x=1"}, ParseStatus::kError, "flag provided but not defined: -x"},
      {{"-Kubeconfig", "/a"}, ParseStatus::kError, "flag provided but not defined: -Kubeconfig"},
      {{"-kube", "/a"}, ParseStatus::kError, "flag provided but not defined: -kube"},
      {{"-HELP"}, ParseStatus::kError, "flag provided but not defined: -HELP"},
      {{"---x"}, ParseStatus::kError, "bad flag syntax: ---x"},
      {{"-=x"}, ParseStatus::kError, "bad flag syntax: -=x"},
      {{"--=x"}, ParseStatus::kError, "bad flag syntax: --=x"},
      {{"---"}, ParseStatus::kError, "bad flag syntax: ---"},
      {{"-kubeconfig"}, ParseStatus::kError, "flag needs an argument: -kubeconfig"},
      {{"-kubeconfig", "/a", "--kubeconfig"},
       ParseStatus::kError,
       "flag needs an argument: -kubeconfig"},
      // The first problem ends parsing; what follows is not looked at.
      {{"-x", "-h"}, ParseStatus::kError, "flag provided but not defined: -x"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    OptionSet options = KubeconfigOptions();
    ParseOutcome outcome = options.Parse(c.args);
    EXPECT_EQ(outcome.status, c.want_status);
    EXPECT_EQ(outcome.message, c.want_message);
  }
}

TEST(FlagsTest, Usage) {
  EXPECT_EQ(KubeconfigOptions().Usage(),
            "Usage of ./bin/publish-route:\n"
            "  -kubeconfig string\n"
            "    \t(optional) absolute path to the kubeconfig file (default "
            "\"/home/u/.kube/config\")\n");

  // An empty default leaves out the whole default part, and an empty program name still prints its
  // colon.
  OptionSet no_default("");
  no_default.DefineString("kubeconfig", "", "absolute path to the kubeconfig file");
  EXPECT_EQ(no_default.Usage(),
            "Usage of :\n"
            "  -kubeconfig string\n"
            "    \tabsolute path to the kubeconfig file\n");

  OptionSet several("p");
  // Defined in reverse order to show the sorting. The line feed in the help text is followed by
  // the same indent, and the quote, backslash and tab in the default come out escaped.
  several.DefineString("zeta", "a\"b\\c\td", "two\nlines");
  several.DefineString("alpha", "", "first");
  EXPECT_EQ(several.Usage(),
            "Usage of p:\n"
            "  -alpha string\n"
            "    \tfirst\n"
            "  -zeta string\n"
            "    \ttwo\n"
            "    \tlines (default \"a\\\"b\\\\c\\td\")\n");
}

}  // namespace
}  // namespace pr
