// The text the run writes when a step fails: the error and a short trace of the run's state.
#ifndef PUBLISH_ROUTE_ABORT_MESSAGE_H_
#define PUBLISH_ROUTE_ABORT_MESSAGE_H_

#include <string>
#include <string_view>

namespace pr {
namespace cluster {
struct SettingsSource;  // cluster/client_settings.h
}  // namespace cluster

// What the trace shows. Nothing here may hold a credential: the text goes to standard error.
struct AbortTrace {
  int step = 0;
  std::string_view step_name;
  std::string_view kubeconfig_path;
  // Where the settings came from, once they are loaded; null before.
  const cluster::SettingsSource* source = nullptr;
};

// PanicText(error_text) ("panic: " and the text, a tab after every line break), an empty line,
// "step N (NAME) failed" and "kubeconfig path: " with the path; then, with a source, the
// kubeconfig read ("kubeconfig file: "), and either "in-cluster server: " or the selection
// ("context: ", "cluster: ", "server: ", "user: "). Every value is quoted as by Quote, so none
// can fake further lines; each line ends with a line break.
std::string FormatAbort(std::string_view error_text, const AbortTrace& trace);

}  // namespace pr

#endif  // PUBLISH_ROUTE_ABORT_MESSAGE_H_
