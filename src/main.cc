// publish-route: publishes the fixed Traefik IngressRoute "maple-notes" in the namespace
// "default" through one create request to the Kubernetes API server.
//
// The run reads HOME, parses its one option, then performs its steps strictly in order; the
// first failure aborts the process. Only this file writes the abort and ends the process.
// Nothing is ever written to standard output.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "abort_message.h"
#include "api/scheme/process_scheme.h"
#include "api/scheme/serializer_set.h"
#include "api/types/v1alpha1/ingressroute.h"
#include "api/types/v1alpha1/register.h"
#include "base/error.h"
#include "base/flags.h"
#include "base/log.h"
#include "base/out_of_memory.h"
#include "base/path.h"
#include "base/real_system.h"
#include "base/standard_descriptors.h"
#include "cluster/call/answer.h"
#include "cluster/call/request.h"
#include "cluster/call/user_agent.h"
#include "cluster/client_settings.h"
#include "cluster/route_client.h"
#include "published_route.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace pr {
namespace {

constexpr int kExitUsage = 2;
constexpr int kExitAbort = 2;

// What the run has learnt so far. The later steps read it (the user agent is made from the
// program name) and the abort trace shows it. No field holds a credential.
struct RunState {
  System* system = nullptr;  // the real one, made by main
  std::string program_name;  // argv[0] exactly as given
  std::string home;
  std::string kubeconfig_path;  // passed on as parsed: neither checked nor normalised
  // Where the settings came from (which file, context, cluster and user, or the pod's
  // service account), once they are loaded: the trace names what refused the route.
  std::optional<cluster::SettingsSource> source;
  int step = 0;  // the step in progress, for the trace
  const char* step_name = "";
};

// Ends the process with `status` at once, as every end of the run does: nothing is torn down.
// What the run made dies with the process, static destructors cannot race with a connection
// thread of the HTTP client that is still running (a lookup left behind), and no code is paged
// in only to free memory and close the connection (the kernel closes it). The sanitized build
// checks for leaks first, as exit would; the abort does not.
[[noreturn]] void ExitNow(int status) {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_do_leak_check();
#endif
  std::_Exit(status);
}

// Ends the process: the abort message (FormatAbort) on standard error, exit status 2.
[[noreturn]] void Abort(const RunState& run, const Error& error) {
  WriteStandardError(FormatAbort(error.text(), {.step = run.step,
                                                .step_name = run.step_name,
                                                .kubeconfig_path = run.kubeconfig_path,
                                                .source = run.source ? &*run.source : nullptr}));
  std::_Exit(kExitAbort);
}

// Marks the start of a step, so that an abort names it.
void BeginStep(RunState& run, int step, const char* name) {
  run.step = step;
  run.step_name = name;
}

// The value of a step's result, or the abort with its error.
template <class T>
T Must(const RunState& run, Result<T> result) {
  if (!result.ok()) Abort(run, result.error());
  return std::move(result).value();
}
inline void Must(const RunState& run, const Result<void>& result) {
  if (!result.ok()) Abort(run, result.error());
}

// Steps 1 to 3: HOME, the option `kubeconfig` with its default, and the command line. A help
// request ends the process with status 0, an option error with status 2; both write only the
// parser's message and the usage text, on standard error.
void ReadCommandLine(RunState& run, const std::vector<std::string>& args) {
  // Step 1: HOME; unset and empty are the same.
  run.home = run.system->LookupEnv("HOME").value_or("");

  // Step 2: the option, defaulting to HOME/.kube/config when there is a home directory.
  OptionSet options(run.program_name);
  if (!run.home.empty()) {
    options.DefineString("kubeconfig", JoinPath({run.home, ".kube", "config"}),
                         "(optional) absolute path to the kubeconfig file");
  } else {
    options.DefineString("kubeconfig", "", "absolute path to the kubeconfig file");
  }

  // Step 3: parse. Words after the options are ignored.
  const ParseOutcome outcome = options.Parse(args);
  switch (outcome.status) {
    case ParseStatus::kHelp:
      WriteStandardError(options.Usage());
      ExitNow(0);
    case ParseStatus::kError:
      WriteStandardError(outcome.message + "\n" + options.Usage());
      ExitNow(kExitUsage);
    case ParseStatus::kParsed:
      break;
  }
  run.kubeconfig_path = options.Value("kubeconfig");
}

// Steps 4 to 12, each once and in order; every failure aborts.
//   4  load the client settings from the kubeconfig path
//   5  register the route types in the process-wide scheme
//   6  make the route client settings (copy; group version, API path, serializers, user agent)
//   7  make the route client
//   8  make the empty answer object
//   9  build the published route (BuildPublishedRoute)
//   10 send the create call: POST, namespace "default", resource "IngressRoutes"; its failure
//      or the server's refusal aborts here
//   11 decode the (success) answer into the answer object
//   12 end with status 0; the answer is not read
[[noreturn]] void RunPublish(RunState& run) {
  BeginStep(run, 4, "load the client settings");
  cluster::SettingsSource source;
  const cluster::ClientSettings settings =
      Must(run, cluster::LoadClientSettings(run.kubeconfig_path, *run.system, &source));
  run.source = std::move(source);

  BeginStep(run, 5, "register the route types");
  Must(run, v1alpha1::AddToScheme(scheme::ProcessScheme()));

  BeginStep(run, 6, "make the route client settings");
  cluster::ClientSettings route_settings = settings;
  route_settings.content.group_version = v1alpha1::SchemeGroupVersion;
  route_settings.api_path = "/apis";
  route_settings.content.serializers = scheme::SerializerSet::New(scheme::ProcessScheme());
  route_settings.user_agent = cluster::DefaultUserAgent(run.program_name);

  BeginStep(run, 7, "make the route client");
  const cluster::RouteClient client =
      Must(run, cluster::MakeRouteClient(route_settings, *run.system));

  BeginStep(run, 8, "make the answer object");
  v1alpha1::IngressRoute answer_object;

  BeginStep(run, 9, "build the published route");
  const std::unique_ptr<v1alpha1::IngressRoute> route = BuildPublishedRoute();

  BeginStep(run, 10, "send the create call");
  const cluster::Answer answer = cluster::Request(client)
                                     .Verb("POST")
                                     .Namespace(kPublishNamespace)
                                     .Resource(kPublishResource)
                                     .Body(*route)
                                     .Do();

  // The call's own failure (nothing sent, a transport failure, the server's refusal) only
  // shows when the answer is decoded, since a refusal's Status is read from its body; it is
  // still this step's. Only a success answer that does not decode is the next step's.
  if (!answer.CallFailed()) BeginStep(run, 11, "decode the answer");
  Must(run, answer.Into(answer_object));
  ExitNow(0);
}

}  // namespace
}  // namespace pr

int main(int argc, char** argv) {
  // From the first allocation on, running out of memory is the normal abort, not a signal.
  pr::InstallOutOfMemoryHandler();
  pr::RunState run;
  // Before anything is opened: a closed standard descriptor would otherwise be taken by the
  // next file or connection, and the abort would be written into it.
  pr::BeginStep(run, 0, "open the standard descriptors");
  pr::Must(run, pr::OpenStandardDescriptors());
  // The one real system: everything below reaches files, the environment, the clocks and
  // other programs through it. Never destroyed: the log and the plugin states use it until the
  // process ends.
  pr::System* const system = pr::NewRealSystem().release();
  pr::SetLogSystem(system);
  run.system = system;
  // An empty argument vector counts as an empty command line with an empty program name.
  if (argc > 0 && argv[0] != nullptr) run.program_name = argv[0];
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  pr::ReadCommandLine(run, args);
  pr::RunPublish(run);
}
