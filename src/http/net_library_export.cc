// The entry point of the shared object: the table of net_library.h over the real functions.
#include "base/out_of_memory.h"
#include "http/net_library.h"

namespace pr::http {
namespace {

const NetLibrary kTable = {
    .read_pem_blocks = &ReadPemBlocks,
    .parse_certificate_der = &ParseCertificateDer,
    .check_private_key_der = &CheckPrivateKeyDer,
    .key_matches_certificate = &KeyMatchesCertificate,
    .parse_root_certificates = &ParseRootCertificates,
    .check_key_pair = &CheckKeyPair,
    .new_transport = &NewTransport,
};

}  // namespace
}  // namespace pr::http

extern "C" __attribute__((visibility("default"))) const pr::http::NetLibrary* pr_net_library() {
  // The object carries a C++ runtime of its own, with a new-handler of its own: without this,
  // an allocation that fails in here would throw std::bad_alloc (through C code, or in a
  // connection thread) instead of ending the run the way one in the program does.
  pr::InstallOutOfMemoryHandler();
  // The loader calls this once, before anything else of the object; the program never unloads
  // it and ends without tidying up.
  pr::http::InitOpenSslWithoutCleanup();
  return &pr::http::kTable;
}
