#include "abort_message.h"

#include "base/panic.h"
#include "base/quote.h"
#include "cluster/client_settings.h"

namespace pr {
namespace {

void AddLine(std::string& out, std::string_view key, std::string_view value) {
  out.append(key).append(": ").append(Quote(value)).append("\n");
}

}  // namespace

std::string FormatAbort(std::string_view error_text, const AbortTrace& trace) {
  std::string out = PanicText(error_text);
  out += "\n";
  out += "step " + std::to_string(trace.step) + " (" + std::string(trace.step_name) + ") failed\n";
  AddLine(out, "kubeconfig path", trace.kubeconfig_path);
  const cluster::SettingsSource* source = trace.source;
  if (source == nullptr) return out;
  if (!source->kubeconfig_file.empty()) AddLine(out, "kubeconfig file", source->kubeconfig_file);
  if (source->in_cluster) {
    AddLine(out, "in-cluster server", source->server);
  } else {
    AddLine(out, "context", source->context);
    AddLine(out, "cluster", source->cluster);
    AddLine(out, "server", source->server);
    AddLine(out, "user", source->user);
  }
  return out;
}

}  // namespace pr
