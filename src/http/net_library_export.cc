// The entry point of the shared object: the table of net_library.h over the real functions.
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
  // The loader calls this once, before anything else of the object; the program never unloads
  // it and ends without tidying up.
  pr::http::InitOpenSslWithoutCleanup();
  return &pr::http::kTable;
}
