/*
 * Turns a client certificate and its private key, both PEM text, into a chain of DER certificates,
 * after checking that the two belong together. Each text is split into blocks; the certificates
 * are collected in order, the first private key is parsed, and the first certificate is then
 * parsed and compared with it. Further chain entries are returned without being parsed. OpenSSL
 * reports failures through an error queue per thread, which the failure paths here empty before
 * returning.
 */
#include "cluster/exec_cert.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace pr::cluster {
namespace {

// These deleters let unique_ptr release the OpenSSL objects on every return path.
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};

// OpenSSL's reason for the failure (the first queued entry is the cause, later ones only say
// which outer structure it broke), and an empty error queue afterwards (so a later TLS call on
// this thread does not pick up a stale entry).
std::string TakeOpenSslReason(const char* fallback) {
  unsigned long code = ERR_peek_error();
  // OpenSSL has no text for some codes and gives null for them, so the fallback covers that case
  // as well as an empty queue.
  const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
  std::string text = reason != nullptr ? reason : fallback;
  ERR_clear_error();
  return text;
}

// The type is the label of the BEGIN line, such as "CERTIFICATE"; der is the decoded body, which
// is binary and may contain zero bytes.
struct PemBlock {
  std::string type;
  std::string der;
};

// Every PEM block of `pem` in order. Text between blocks is skipped, as PEM readers do; a block
// whose Base64 body is broken is an error.
Result<std::vector<PemBlock>> ReadPemBlocks(std::string_view pem, const char* what) {
  std::vector<PemBlock> blocks;
  // The BIO reads the caller's bytes in place, so they must stay valid until it is freed. The size
  // is passed because a string_view need not end in a zero byte.
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return Error(TakeOpenSslReason("out of memory"));
  for (;;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long len = 0;
    if (PEM_read_bio(bio.get(), &name, &header, &data, &len) != 1) {
      unsigned long code = ERR_peek_last_error();
      // The call fails both at the end of the input and on a broken block. Only "no start line" as
      // the latest error means that no further block begins; text without any block therefore
      // gives an empty list and not an error.
      bool at_end = ERR_GET_LIB(code) == ERR_LIB_PEM && ERR_GET_REASON(code) == PEM_R_NO_START_LINE;
      if (at_end) {
        ERR_clear_error();
        break;
      }
      return Error(std::string("malformed PEM block in the ") + what + ": " +
                   TakeOpenSslReason("unreadable PEM data"));
    }
    blocks.push_back({name, std::string(reinterpret_cast<char*>(data), size_t(len))});
    // PEM_read_bio allocates all three buffers and leaves them to the caller. The data is wiped as
    // it is freed because it may be a private key.
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_clear_free(data, size_t(len));
  }
  return blocks;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  // The size is compared first, since the subtraction would wrap around for a text shorter than
  // the suffix.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

Error PairError(const std::string& problem) {
  return Error("failed parsing client key/certificate: " + problem);
}

}  // namespace

// The client's own certificate must come first, as the key is compared with that one; an issuer
// placed ahead of it makes the call fail.
Result<std::vector<std::string>> ParseClientCertificatePair(std::string_view cert_pem,
                                                            std::string_view key_pem) {
  Result<std::vector<PemBlock>> cert_blocks = ReadPemBlocks(cert_pem, "certificate data");
  if (!cert_blocks.ok()) return PairError(cert_blocks.error().text());
  std::vector<std::string> chain;
  bool key_among_certs = false;
  for (PemBlock& b : *cert_blocks) {
    if (b.type == "CERTIFICATE") {
      chain.push_back(std::move(b.der));
    } else if (EndsWith(b.type, "PRIVATE KEY")) {
      // Not an error in itself: text that holds certificates and a key together is accepted. The
      // flag only selects the message when no certificate was found.
      key_among_certs = true;
    }
  }
  if (chain.empty()) {
    return PairError(key_among_certs
                         ? "no certificate PEM block in the certificate data, but a private key "
                           "(certificate and key may be switched)"
                         : "no certificate PEM block in the certificate data");
  }

  Result<std::vector<PemBlock>> key_blocks = ReadPemBlocks(key_pem, "key data");
  if (!key_blocks.ok()) return PairError(key_blocks.error().text());
  const PemBlock* key_block = nullptr;
  for (const PemBlock& b : *key_blocks) {
    // The suffix covers "PRIVATE KEY", "RSA PRIVATE KEY" and "EC PRIVATE KEY" alike. Other blocks,
    // such as "EC PARAMETERS" ahead of an EC key, are passed over.
    if (EndsWith(b.type, "PRIVATE KEY")) {
      key_block = &b;
      break;
    }
  }
  if (key_block == nullptr) return PairError("no private key PEM block in the key data");
  // This label has the same suffix and so gets past the search; testing it here names the cause
  // instead of reporting a parse failure.
  if (key_block->type == "ENCRYPTED PRIVATE KEY") {
    return PairError("the private key is encrypted");
  }
  // d2i_AutoPrivateKey tells PKCS #8, PKCS #1 (RSA) and SEC 1 (EC) apart by their structure.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(key_block->der.data());
  std::unique_ptr<EVP_PKEY, KeyFree> key(
      d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(key_block->der.size())));
  if (!key) {
    return PairError("failed to parse private key: " + TakeOpenSslReason("unknown key format"));
  }

  // Set anew because the d2i functions advance the pointer they are given. chain[0] exists, as an
  // empty chain has already returned.
  p = reinterpret_cast<const unsigned char*>(chain[0].data());
  std::unique_ptr<X509, X509Free> leaf(d2i_X509(nullptr, &p, static_cast<long>(chain[0].size())));
  if (!leaf) {
    return Error("failed parsing client leaf certificate: " +
                 TakeOpenSslReason("not an X.509 certificate"));
  }
  if (X509_check_private_key(leaf.get(), key.get()) != 1) {
    // The message is fixed, so OpenSSL's own reason is dropped, but the queue still has to be
    // emptied.
    ERR_clear_error();
    return PairError("private key does not match public key");
  }
  return chain;
}

}  // namespace pr::cluster
