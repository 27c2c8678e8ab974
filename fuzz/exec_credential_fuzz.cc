// Fuzz target: decoding a credential plugin's standard output, for both accepted API versions.
// A decoded status holds a token or a certificate and key pair.
#include <cstddef>
#include <cstdint>

#include "cluster/credentials/exec_credential.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view output = pr::fuzz::AsText(data, size);
  for (const char* version :
       {pr::cluster::kExecApiVersionV1, pr::cluster::kExecApiVersionV1Beta1}) {
    pr::Result<pr::cluster::ExecCredentialStatus> status =
        pr::cluster::DecodeExecCredential(version, output);
    if (!status.ok()) continue;
    const bool pair = !status->client_certificate_data.empty() && !status->client_key_data.empty();
    if (status->token.empty() && !pair) {
      pr::fuzz::PropertyFailed("decoded credentials without token or certificate pair");
    }
  }
  return 0;
}
