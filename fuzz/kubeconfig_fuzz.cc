// Fuzz target: loading a kubeconfig from its bytes, as the file loader does after reading the
// file: the YAML reader, the mapping onto the document, the choice of context, user and cluster,
// the validation with its combined findings, and the settings built from a valid selection.
// Property: the document read keeping only the selected entries' data (as the loader reads it)
// fails exactly when the one keeping all of it does, with the same text, and otherwise holds
// the same data for the selected cluster and user and none for any other entry.
//
// File references are pointed at /dev/null before validation: the checks open them, and a
// fuzzed path must not make the target open (or block on) arbitrary files of this machine.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/real_system.h"
#include "cluster/settings/kubeconfig.h"
#include "cluster/settings/kubeconfig_decode.h"
#include "cluster/settings/kubeconfig_settings.h"
#include "cluster/settings/kubeconfig_validate.h"
#include "fuzz/fuzz_input.h"

namespace {

void Neutralise(std::string& path) {
  if (!path.empty()) path = "/dev/null";
}

using pr::cluster::Kubeconfig;

// Whether `kept` holds what `all` holds for the selected entries, and no data elsewhere.
bool KeepsOnlyTheSelectedData(const Kubeconfig& all, const Kubeconfig& kept) {
  if (all.clusters.size() != kept.clusters.size() || all.users.size() != kept.users.size()) {
    return false;
  }
  const pr::cluster::SelectedEntries selected = pr::cluster::FindSelectedEntries(kept);
  for (size_t i = 0; i < kept.clusters.size(); ++i) {
    const std::string& data = kept.clusters[i].entry.certificate_authority_data;
    const bool is_selected = &kept.clusters[i] == selected.cluster;
    if (data != (is_selected ? all.clusters[i].entry.certificate_authority_data : "")) {
      return false;
    }
  }
  for (size_t i = 0; i < kept.users.size(); ++i) {
    const auto& user = kept.users[i].entry;
    const bool is_selected = &kept.users[i] == selected.user;
    if (user.client_certificate_data !=
            (is_selected ? all.users[i].entry.client_certificate_data : "") ||
        user.client_key_data != (is_selected ? all.users[i].entry.client_key_data : "")) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static pr::System* const system = pr::NewRealSystem().release();
  const std::string_view text = pr::fuzz::AsText(data, size);
  const pr::Result<Kubeconfig> all = pr::cluster::DecodeKubeconfig(text);
  pr::Result<Kubeconfig> config =
      pr::cluster::DecodeKubeconfig(text, pr::cluster::KeepData::kSelected);
  if (all.ok() != config.ok() || (!all.ok() && all.error().text() != config.error().text())) {
    pr::fuzz::PropertyFailed("keeping only the selected data changes whether and how it fails");
  }
  if (!config.ok()) return 0;
  if (!KeepsOnlyTheSelectedData(*all, *config)) {
    pr::fuzz::PropertyFailed("the data kept is not exactly the selected entries'");
  }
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
