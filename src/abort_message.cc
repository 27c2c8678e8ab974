/*
 * Builds the text of a failed run: PanicText's output already ends in a line break, so the extra
 * one leaves an empty line.
 */
#include "abort_message.h"

#include "base/panic.h"
#include "base/quote.h"

namespace pr {

std::string FormatAbort(std::string_view error_text, const AbortTrace& trace) {
  std::string out = PanicText(error_text);
  out += "\n";
  out += "step " + std::to_string(trace.step) + " (" + std::string(trace.step_name) + ") failed\n";
  out += "kubeconfig path: " + Quote(trace.kubeconfig_path) + "\n";
  return out;
}

}  // namespace pr
