#include "abort_message.h"

#include "base/quote.h"

namespace pr {

std::string FormatAbort(std::string_view error_text, const AbortTrace& trace) {
  std::string out = "panic: ";
  // The tab keeps every further line of the error visibly part of the one message.
  for (char c : error_text) {
    out.push_back(c);
    if (c == '\n') out.push_back('\t');
  }
  out += "\n\n";
  out += "step " + std::to_string(trace.step) + " (" + std::string(trace.step_name) + ") failed\n";
  out += "kubeconfig path: " + Quote(trace.kubeconfig_path) + "\n";
  return out;
}

}  // namespace pr
