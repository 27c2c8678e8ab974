/*
 * Splits PEM text into blocks, parses certificates and keys with OpenSSL, and answers the
 * handshake's request for a client certificate. ParsePair is the shared core: CheckKeyPair runs it
 * and keeps only the verdict, while CertificateCallback runs it again and hands the parsed objects
 * to the connection. OpenSSL reports errors through a queue per thread, so the failure paths that
 * use a reason take it and empty the queue, to keep an old error from being blamed on a later
 * call.
 */
#include "cluster/tls_openssl.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstring>
#include <memory>
#include <vector>

namespace pr::cluster {
namespace {

// These deleters let unique_ptr own the OpenSSL objects, so the early returns below release them.
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The BIO reads straight from the caller's memory without copying it, so `bytes` must outlive the
// returned BIO.
BioPtr ReadBio(std::string_view bytes) {
  return BioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

// OpenSSL's reason for the first error queued on this thread ("lib: reason", the root cause;
// later entries only say where it surfaced), and the queue emptied so later calls start clean.
std::string TakeOpenSslError() {
  // Peeking gives the oldest entry and must come before the clear. A broken certificate, for
  // example, yields "asn1 encoding routines: wrong tag".
  unsigned long code = ERR_peek_error();
  ERR_clear_error();
  if (code == 0) return "unknown error";
  const char* lib = ERR_lib_error_string(code);
  const char* reason = ERR_reason_error_string(code);
  std::string text = reason != nullptr ? reason : "error code " + std::to_string(code);
  return lib != nullptr ? std::string(lib) + ": " + text : text;
}

// Never ask for a pass phrase: the default callback would prompt on the terminal.
int NoPassphrase(char*, int, int, void*) { return 0; }

struct PemBlock {
  std::string name;
  // True when header lines such as "Proc-Type: 4,ENCRYPTED" stand between the BEGIN line and the
  // Base64 body.
  bool has_headers = false;
  std::vector<unsigned char> der;
};

// Every PEM block in `bytes`, in order; text around and between blocks is skipped, and the
// first malformed block ends the list.
std::vector<PemBlock> ReadPemBlocks(std::string_view bytes) {
  std::vector<PemBlock> blocks;
  BioPtr bio = ReadBio(bytes);
  for (;;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long len = 0;
    // The end of the input and a malformed block both end the loop here. Either one leaves an
    // entry in the error queue, which is why it is cleared after the loop.
    if (PEM_read_bio(bio.get(), &name, &header, &data, &len) != 1) break;
    // Name and bytes are copied into the block first, because OpenSSL allocated the three buffers
    // and they are freed right below.
    blocks.push_back({name, header != nullptr && header[0] != '\0',
                      std::vector<unsigned char>(data, data + len)});
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
  }
  ERR_clear_error();
  return blocks;
}

Result<X509Ptr> ParseDerCertificate(const std::vector<unsigned char>& der) {
  // d2i_X509 moves the pointer it is given, so it gets a local one.
  const unsigned char* p = der.data();
  X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  if (!cert) return Error(TakeOpenSslError());
  return cert;
}

// Accepts the bare type and any type ending in it. The suffix with its leading space is 12
// characters long, so "RSA PRIVATE KEY" (15) matches, while "PUBLIC KEY" does not.
bool IsPrivateKeyBlock(const std::string& name) {
  return name == "PRIVATE KEY" ||
         (name.size() > 12 && name.compare(name.size() - 12, 12, " PRIVATE KEY") == 0);
}

struct ParsedPair {
  std::vector<X509Ptr> chain;  // leaf first
  PkeyPtr key;
};

// Checks the certificate half completely before looking at the key, which fixes the error reported
// when both are bad. Blocks of other types are skipped in both halves, so certificate and key may
// share one text.
Result<ParsedPair> ParsePair(const ClientCertificate& pair) {
  ParsedPair parsed;
  for (const PemBlock& block : ReadPemBlocks(pair.cert_pem)) {
    if (block.name != "CERTIFICATE") continue;
    Result<X509Ptr> cert = ParseDerCertificate(block.der);
    if (!cert.ok()) return Error("tls: failed to parse certificate: " + cert.error().text());
    parsed.chain.push_back(std::move(*cert));
  }
  if (parsed.chain.empty()) return Error("tls: failed to find any PEM data in certificate input");
  bool has_key_block = false;
  for (const PemBlock& block : ReadPemBlocks(pair.key_pem)) {
    // This pass only tells "no key block present" from "a key block that does not parse", which
    // have different error texts.
    has_key_block = has_key_block || IsPrivateKeyBlock(block.name);
  }
  if (!has_key_block) return Error("tls: failed to find any PEM data in key input");
  // A new BIO starts again at the beginning of the text; the scan above used one of its own.
  BioPtr bio = ReadBio(pair.key_pem);
  parsed.key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassphrase, nullptr));
  if (!parsed.key) return Error("tls: failed to parse private key: " + TakeOpenSslError());
  // Only the first certificate is matched with the key, so the leaf must come first in the text.
  if (X509_check_private_key(parsed.chain.front().get(), parsed.key.get()) != 1) {
    // The failed check leaves its own entry in the queue. The text here is fixed, so the entry is
    // dropped unread.
    ERR_clear_error();
    return Error("tls: private key does not match public key");
  }
  return parsed;
}

// Returning 1 lets the handshake go on and 0 makes it fail. OpenSSL cannot carry our Error through
// its C interface, so it is left in `hook->failure` for the code that reports the transfer.
int CertificateCallback(SSL* ssl, void* arg) {
  auto* hook = static_cast<HandshakeHook*>(arg);
  Result<std::optional<ClientCertificate>> pair = hook->certificate();
  if (!pair.ok()) {
    hook->failure = pair.error();
    return 0;
  }
  if (!pair->has_value()) return 1;  // nothing to present: the server decides
  // The pair is parsed for each request, since the source may give a different one after a
  // rotation.
  Result<ParsedPair> parsed = ParsePair(**pair);
  if (!parsed.ok()) {
    hook->failure = parsed.error();
    return 0;
  }
  // OpenSSL takes its own references to the certificate and key, so `parsed` can release its own
  // on return.
  if (SSL_use_certificate(ssl, parsed->chain.front().get()) != 1 ||
      SSL_use_PrivateKey(ssl, parsed->key.get()) != 1) {
    hook->failure = Error("tls: cannot use client certificate: " + TakeOpenSslError());
    return 0;
  }
  // Starts at 1 because the leaf is already set. The add1 form also takes its own reference.
  for (size_t i = 1; i < parsed->chain.size(); ++i) {
    SSL_add1_chain_cert(ssl, parsed->chain[i].get());
  }
  return 1;
}

}  // namespace

Result<std::string> ParseRootCertificates(std::string_view pem) {
  std::vector<PemBlock> blocks = ReadPemBlocks(pem);
  if (blocks.empty()) return Error("unable to parse bytes as PEM block");
  BioPtr out(BIO_new(BIO_s_mem()));
  int certs = 0;
  for (const PemBlock& block : blocks) {
    if (block.name != "CERTIFICATE" || block.has_headers) continue;
    Result<X509Ptr> cert = ParseDerCertificate(block.der);
    // One certificate that does not parse fails the whole bundle; it is not skipped like a block
    // of another type.
    if (!cert.ok()) {
      return Error::Wrap("failed to parse certificate: " + cert.error().text(), cert.error());
    }
    PEM_write_bio_X509(out.get(), cert->get());
    ++certs;
  }
  if (certs == 0) return Error("no valid certificate authority data seen");
  char* data = nullptr;
  // The pointer refers to memory owned by the BIO and has no terminator, so the text is copied by
  // length before `out` is freed.
  long len = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<size_t>(len));
}

Result<void> CheckKeyPair(const ClientCertificate& pair) {
  Result<ParsedPair> parsed = ParsePair(pair);
  if (!parsed.ok()) return parsed.error();
  return Ok();
}

void InstallHandshakeHook(void* ssl_ctx, HandshakeHook* hook) {
  // OpenSSL stores the bare pointer and passes it back as the callback's `arg`.
  SSL_CTX_set_cert_cb(static_cast<SSL_CTX*>(ssl_ctx), CertificateCallback, hook);
}

std::string VerifyResultText(long verify_result) {
  switch (verify_result) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      return "certificate signed by unknown authority";
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return "certificate has expired or is not yet valid";
    default:
      // Covers the remaining codes, such as a revoked certificate, with OpenSSL's own words.
      return X509_verify_cert_error_string(verify_result);
  }
}

}  // namespace pr::cluster
