/*
 * Keeps text options in a list and reads command-line arguments into them. DefineString must run
 * before Parse, which looks each name up through Find and stores the value in the option it gets
 * back; Value then reads it. Parse stops at the first problem, and values set before that point
 * stay set. Usage shows the defaults, not the current values.
 */
#include "base/flags.h"

#include <algorithm>

#include "base/quote.h"

namespace pr {

void OptionSet::DefineString(std::string name, std::string default_value, std::string help) {
  StringOption option{std::move(name), std::move(default_value), std::move(help), ""};
  // Copied from the option, since the parameter has been moved from.
  option.value = option.default_value;
  options_.push_back(std::move(option));
}

OptionSet::StringOption* OptionSet::Find(std::string_view name) {
  for (StringOption& option : options_) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

const std::string& OptionSet::Value(std::string_view name) const {
  // Static, so the reference returned for an unknown name stays valid after the call.
  static const std::string kEmpty;
  for (const StringOption& option : options_) {
    if (option.name == name) return option.value;
  }
  return kEmpty;
}

ParseOutcome OptionSet::Parse(const std::vector<std::string>& args) {
  ParseOutcome outcome;
  size_t next = 0;
  while (next < args.size()) {
    const std::string& arg = args[next];
    if (arg.size() < 2 || arg[0] != '-') break;  // a word, "-" alone, or the empty text
    size_t dashes = 1;
    if (arg[1] == '-') {
      if (arg.size() == 2) {  // "--" ends the options and is consumed
        ++next;
        break;
      }
      dashes = 2;
    }
    ++next;
    std::string_view name = std::string_view(arg).substr(dashes);
    // With up to two dashes removed, "---x" leaves "-x" and "--=x" leaves "=x"; both are refused
    // before any lookup.
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      outcome.status = ParseStatus::kError;
      outcome.message = "bad flag syntax: " + arg;
      return outcome;
    }
    bool has_value = false;
    std::string_view value;
    // Only the first "=" splits, so "-name=a=b" gives the value "a=b"; has_value keeps "-name="
    // apart from "-name".
    if (const size_t eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    StringOption* option = Find(name);
    if (option == nullptr) {
      if (name == "help" || name == "h") {
        outcome.status = ParseStatus::kHelp;
        return outcome;
      }
      outcome.status = ParseStatus::kError;
      outcome.message = "flag provided but not defined: -" + std::string(name);
      return outcome;
    }
    if (!has_value) {
      // The index has already moved past the option, so being at the end means that no value
      // follows.
      if (next == args.size()) {
        outcome.status = ParseStatus::kError;
        outcome.message = "flag needs an argument: -" + std::string(name);
        return outcome;
      }
      value = args[next++];
    }
    option->value = std::string(value);
  }
  outcome.rest.assign(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
  return outcome;
}

std::string OptionSet::Usage() const {
  std::string out = "Usage of " + program_name_ + ":\n";
  std::vector<const StringOption*> sorted;
  for (const StringOption& option : options_) sorted.push_back(&option);
  // Sorting pointers leaves options_ in the order of definition.
  std::sort(sorted.begin(), sorted.end(),
            [](const StringOption* a, const StringOption* b) { return a->name < b->name; });
  for (const StringOption* option : sorted) {
    out += "  -" + option->name + " string\n    \t";
    // A help text of several lines keeps every line under the indented column.
    for (char c : option->help) {
      out.push_back(c);
      if (c == '\n') out += "    \t";
    }
    if (!option->default_value.empty()) out += " (default " + Quote(option->default_value) + ")";
    out.push_back('\n');
  }
  return out;
}

}  // namespace pr
