// The command-line option parser: a set of text options, the help names, and the usage text.
//
// Arguments are taken one at a time. Parsing stops at the first word that is not an option (an
// empty argument, one without a leading "-", or "-" alone) and after "--", which is consumed.
// An option is "-name", "--name", "-name=value" or "--name=value"; without "=" the next argument
// is the value, whatever it holds. Names match exactly. "h" and "help", unless defined, ask for
// the usage text. The last occurrence of an option wins.
#ifndef PUBLISH_ROUTE_BASE_FLAGS_H_
#define PUBLISH_ROUTE_BASE_FLAGS_H_

#include <string>
#include <string_view>
#include <vector>

namespace pr {

enum class ParseStatus {
  kParsed,  // every option read; the remaining words are in `rest`
  kHelp,    // a help name was given: print the usage text, exit 0
  kError,   // `message` says what is wrong: print it as one line and the usage text, exit 2
};

struct ParseOutcome {
  ParseStatus status = ParseStatus::kParsed;
  std::string message;            // kError only, without a line feed
  std::vector<std::string> rest;  // kParsed: the arguments left unparsed (after "--" if any)
};

class OptionSet {
 public:
  // `program_name` is shown in the usage text exactly as given (argv[0]).
  explicit OptionSet(std::string program_name) : program_name_(std::move(program_name)) {}

  // Defines a text option; its value starts as `default_value`. Redefining a name is a
  // programming error and is not checked.
  void DefineString(std::string name, std::string default_value, std::string help);

  // Parses `args`, the arguments after the program name, setting the options' values.
  ParseOutcome Parse(const std::vector<std::string>& args);

  // The current value of a defined option; "" for an unknown name.
  const std::string& Value(std::string_view name) const;

  // "Usage of PROGRAM:\n" and two lines per option, in name order:
  // "  -NAME string\n" and "    \tHELP (default "QUOTED")\n", the default part only when the
  // default is not empty.
  std::string Usage() const;

 private:
  struct StringOption {
    std::string name;
    std::string default_value;
    std::string help;
    std::string value;
  };
  StringOption* Find(std::string_view name);

  std::string program_name_;
  std::vector<StringOption> options_;
};

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_FLAGS_H_
