// Fuzz target: loading a kubeconfig from its bytes, as the file loader does after reading the
// file: the YAML reader, the mapping onto the document, the choice of context, user and cluster,
// the validation with its combined findings, and the settings built from a valid selection.
//
// File references are pointed at /dev/null before validation: the checks open them, and a
// fuzzed path must not make the target open (or block on) arbitrary files of this machine.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/real_system.h"
#include "base/yaml.h"
#include "cluster/settings/kubeconfig.h"
#include "cluster/settings/kubeconfig_decode.h"
#include "cluster/settings/kubeconfig_settings.h"
#include "cluster/settings/kubeconfig_validate.h"
#include "fuzz/fuzz_input.h"

namespace {

void Neutralise(std::string& path) {
  if (!path.empty()) path = "/dev/null";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static pr::System* const system = pr::NewRealSystem().release();
  pr::Result<pr::JsonValue> document = pr::ParseYaml(pr::fuzz::AsText(data, size));
  if (!document.ok()) return 0;
  pr::Result<pr::cluster::Kubeconfig> config = pr::cluster::DecodeKubeconfig(*document);
  if (!config.ok()) return 0;
  for (auto& cluster : config->clusters) Neutralise(cluster.entry.certificate_authority);
  for (auto& user : config->users) {
    Neutralise(user.entry.client_certificate);
    Neutralise(user.entry.client_key);
    Neutralise(user.entry.token_file);
    if (user.entry.exec) (void)pr::cluster::CleanInstallHint(user.entry.exec->install_hint);
  }
  const pr::cluster::Selection selection = pr::cluster::SelectEntries(*config);
  const std::vector<pr::Error> findings = pr::cluster::ValidateSelection(selection, *system);
  if (!findings.empty()) {
    if (pr::cluster::CombineFindings(findings).empty()) {
      pr::fuzz::PropertyFailed("findings combine to an empty text");
    }
    return 0;
  }
  (void)pr::cluster::BuildClientSettings(selection, *system);
  return 0;
}
