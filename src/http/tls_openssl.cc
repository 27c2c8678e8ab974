#include "http/tls_openssl.h"

#include <dlfcn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <climits>
#include <memory>
#include <mutex>
#include <vector>

namespace pr::http {
namespace {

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

BioPtr ReadBio(std::string_view bytes) {
  return BioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

const unsigned char* DerStart(std::string_view der) {
  return reinterpret_cast<const unsigned char*>(der.data());
}

// Whether the process leaves OpenSSL's error texts unloaded until a text is made. The
// sanitizers' runtime does not support a second link-map namespace (ErrorTexts below), so the
// sanitized build has OpenSSL load its crypto texts at once, as it does by default.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kDeferErrorTexts = false;
#else
constexpr bool kDeferErrorTexts = true;
#endif

// The functions that name an error code's library and reason.
struct ErrorTextFunctions {
  const char* (*library)(unsigned long) = ERR_lib_error_string;
  const char* (*reason)(unsigned long) = ERR_reason_error_string;
};

// The functions of the second copy of the libraries (see ErrorTexts), its texts loaded; false
// when it does not load.
bool LoadCopy(ErrorTextFunctions& copied) {
  Dl_info where{};
  if (::dladdr(reinterpret_cast<void*>(&SSL_CTX_new), &where) == 0 || where.dli_fname == nullptr) {
    return false;
  }
  void* copy = ::dlmopen(LM_ID_NEWLM, where.dli_fname, RTLD_NOW | RTLD_LOCAL);
  if (copy == nullptr) return false;
  using Init = int (*)(uint64_t, const OPENSSL_INIT_SETTINGS*);
  using Text = const char* (*)(unsigned long);
  auto init = reinterpret_cast<Init>(::dlsym(copy, "OPENSSL_init_ssl"));
  copied.library = reinterpret_cast<Text>(::dlsym(copy, "ERR_lib_error_string"));
  copied.reason = reinterpret_cast<Text>(::dlsym(copy, "ERR_reason_error_string"));
  return init != nullptr && copied.library != nullptr && copied.reason != nullptr &&
         init(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS |
                  OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT,
              nullptr) == 1;
}

// The error texts, loaded with the first text made; InitOpenSslForTls and
// InitOpenSslWithoutCleanup have told OpenSSL not to load them at once (together about 2 % of a
// whole run that never reads one). OpenSSL then never loads them again: its run-once is spent,
// and several of its libraries (the providers', the decoders') have no loader of their own. So
// the texts are read from a second copy of libssl and libcrypto, loaded from the same files in
// a link-map namespace of its own (dlmopen), where OpenSSL starts afresh and loads all of them;
// an error code means the same in both copies. The copy is never unloaded, and only reads its
// tables: it loads no configuration. Should it fail to load, the TLS library's own loader
// (deprecated, without a successor) gives its texts and the others read "error code N".
const ErrorTextFunctions& ErrorTexts() {
  static const ErrorTextFunctions functions = [] {
    ErrorTextFunctions copied;
    if (kDeferErrorTexts && LoadCopy(copied)) return copied;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    ERR_load_SSL_strings();
#pragma GCC diagnostic pop
    return ErrorTextFunctions{};
  }();
  return functions;
}

// The TLS configuration's texts name the library too.
std::string TakeOpenSslError() { return TakeOpenSslReason("unknown error", true); }

// Never ask for a pass phrase: the default callback would prompt on the terminal.
int NoPassphrase(char*, int, int, void*) { return 0; }

// The next PEM block of `bio`; false at the end of the input or at a block that does not decode
// (the error queue, left as it is, tells which).
bool ReadOneBlock(BIO* bio, PemBlock* out) {
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long len = 0;
  if (PEM_read_bio(bio, &name, &header, &data, &len) != 1) return false;
  *out = {name, header != nullptr && header[0] != '\0',
          std::string(reinterpret_cast<char*>(data), static_cast<size_t>(len))};
  OPENSSL_free(name);
  OPENSSL_free(header);
  OPENSSL_clear_free(data, static_cast<size_t>(len));  // may be a private key
  return true;
}

Result<std::vector<PemBlock>> ReadSkippingBadBlocks(std::string_view pem) {
  static constexpr std::string_view kBegin = "-----BEGIN ";
  std::vector<PemBlock> blocks;
  // Each "-----BEGIN " starts a candidate block. After one that does not decode, the search
  // resumes just behind its "-----BEGIN ", so one broken block does not hide the blocks after it.
  for (size_t pos = 0; (pos = pem.find(kBegin, pos)) != std::string_view::npos;) {
    std::string_view rest = pem.substr(pos);
    BioPtr bio = ReadBio(rest);
    if (!bio) return Error(TakeOpenSslReason("out of memory"));
    PemBlock block;
    if (!ReadOneBlock(bio.get(), &block)) {
      ERR_clear_error();
      pos += kBegin.size();
      continue;
    }
    pos += rest.size() - static_cast<size_t>(BIO_pending(bio.get()));
    blocks.push_back(std::move(block));
  }
  return blocks;
}

X509Ptr DecodeCertificate(std::string_view der, size_t* used = nullptr) {
  const unsigned char* p = DerStart(der);
  X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  if (cert && used != nullptr) *used = static_cast<size_t>(p - DerStart(der));
  return cert;
}

PkeyPtr DecodePrivateKey(std::string_view der) {
  const unsigned char* p = DerStart(der);
  return PkeyPtr(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size())));
}

bool IsPrivateKeyBlock(std::string_view type) {
  return type == "PRIVATE KEY" || type.ends_with(" PRIVATE KEY");
}

// The bundle ParseRootCertificates gave last and its certificates as decoded then. Never
// destroyed: a destructor at exit could run after OpenSSL's own clean-up.
struct LastRoots {
  std::mutex mu;
  std::string pem;
  std::vector<X509Ptr> certs;
};

LastRoots& Last() {
  static LastRoots* last = new LastRoots;
  return *last;
}

struct ParsedPair {
  std::vector<X509Ptr> chain;  // leaf first
  PkeyPtr key;
};

Result<ParsedPair> ParsePair(const ClientCertificate& pair) {
  ParsedPair parsed;
  Result<std::vector<PemBlock>> cert_blocks = ReadPemBlocks(pair.cert_pem, BadPemBlock::kEndsList);
  if (!cert_blocks.ok()) return cert_blocks.error();
  for (const PemBlock& block : *cert_blocks) {
    if (block.type != "CERTIFICATE") continue;
    X509Ptr cert = DecodeCertificate(block.bytes);
    if (!cert) return Error("tls: failed to parse certificate: " + TakeOpenSslError());
    parsed.chain.push_back(std::move(cert));
  }
  if (parsed.chain.empty()) return Error("tls: failed to find any PEM data in certificate input");
  Result<std::vector<PemBlock>> key_blocks = ReadPemBlocks(pair.key_pem, BadPemBlock::kEndsList);
  if (!key_blocks.ok()) return key_blocks.error();
  bool has_key_block = false;
  for (const PemBlock& block : *key_blocks) {
    has_key_block = has_key_block || IsPrivateKeyBlock(block.type);
  }
  if (!has_key_block) return Error("tls: failed to find any PEM data in key input");
  BioPtr bio = ReadBio(pair.key_pem);
  parsed.key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassphrase, nullptr));
  if (!parsed.key) return Error("tls: failed to parse private key: " + TakeOpenSslError());
  if (X509_check_private_key(parsed.chain.front().get(), parsed.key.get()) != 1) {
    ERR_clear_error();
    return Error("tls: private key does not match public key");
  }
  return parsed;
}

int CertificateCallback(SSL* ssl, void* arg) {
  auto* hook = static_cast<HandshakeHook*>(arg);
  Result<std::optional<ClientCertificate>> pair = hook->certificate();
  if (!pair.ok()) {
    hook->failure = pair.error();
    return 0;
  }
  if (!pair->has_value()) return 1;  // nothing to present: the server decides
  Result<ParsedPair> parsed = ParsePair(**pair);
  if (!parsed.ok()) {
    hook->failure = parsed.error();
    return 0;
  }
  if (SSL_use_certificate(ssl, parsed->chain.front().get()) != 1 ||
      SSL_use_PrivateKey(ssl, parsed->key.get()) != 1) {
    hook->failure = Error("tls: cannot use client certificate: " + TakeOpenSslError());
    return 0;
  }
  for (size_t i = 1; i < parsed->chain.size(); ++i) {
    SSL_add1_chain_cert(ssl, parsed->chain[i].get());
  }
  return 1;
}

}  // namespace

std::string TakeOpenSslReason(const char* fallback, bool with_library) {
  unsigned long code = ERR_peek_error();
  ERR_clear_error();
  if (code == 0) return fallback;
  const ErrorTextFunctions& texts = ErrorTexts();
  const char* lib = with_library ? texts.library(code) : nullptr;
  const char* reason = texts.reason(code);
  std::string text = reason != nullptr ? reason : "error code " + std::to_string(code);
  return lib != nullptr ? std::string(lib) + ": " + text : text;
}

Result<std::vector<PemBlock>> ReadPemBlocks(std::string_view pem, BadPemBlock bad) {
  if (pem.size() > static_cast<size_t>(INT_MAX)) return Error("PEM data too large");
  if (bad == BadPemBlock::kSkipped) return ReadSkippingBadBlocks(pem);
  BioPtr bio = ReadBio(pem);
  if (!bio) return Error(TakeOpenSslReason("out of memory"));
  std::vector<PemBlock> blocks;
  for (PemBlock block; ReadOneBlock(bio.get(), &block);) blocks.push_back(std::move(block));
  // The read ends at the end of the input and at a block that does not decode; only "no start
  // line" as the last error means the end.
  unsigned long last = ERR_peek_last_error();
  bool at_end = ERR_GET_LIB(last) == ERR_LIB_PEM && ERR_GET_REASON(last) == PEM_R_NO_START_LINE;
  if (bad == BadPemBlock::kFails && !at_end) {
    return Error(TakeOpenSslReason("unreadable PEM data"));
  }
  ERR_clear_error();
  return blocks;
}

Result<size_t> ParseCertificateDer(std::string_view der) {
  size_t used = 0;
  if (!DecodeCertificate(der, &used)) return Error(TakeOpenSslReason("not an X.509 certificate"));
  return used;
}

Result<void> CheckPrivateKeyDer(std::string_view der) {
  if (!DecodePrivateKey(der)) return Error(TakeOpenSslReason("unknown key format"));
  return Ok();
}

bool KeyMatchesCertificate(std::string_view cert_der, std::string_view key_der) {
  X509Ptr cert = DecodeCertificate(cert_der);
  PkeyPtr key = DecodePrivateKey(key_der);
  bool match = cert && key && X509_check_private_key(cert.get(), key.get()) == 1;
  ERR_clear_error();
  return match;
}

Result<std::string> ParseRootCertificates(std::string_view pem) {
  Result<std::vector<PemBlock>> blocks = ReadPemBlocks(pem, BadPemBlock::kEndsList);
  if (!blocks.ok()) return blocks.error();
  if (blocks->empty()) return Error("unable to parse bytes as PEM block");
  BioPtr out(BIO_new(BIO_s_mem()));
  std::vector<X509Ptr> certs;
  for (const PemBlock& block : *blocks) {
    if (block.type != "CERTIFICATE" || block.has_headers) continue;
    X509Ptr cert = DecodeCertificate(block.bytes);
    if (!cert) {
      Error reason(TakeOpenSslError());
      return Error::Wrap("failed to parse certificate: " + reason.text(), reason);
    }
    PEM_write_bio_X509(out.get(), cert.get());
    certs.push_back(std::move(cert));
  }
  if (certs.empty()) return Error("no valid certificate authority data seen");
  char* data = nullptr;
  long len = BIO_get_mem_data(out.get(), &data);
  std::string bundle(data, static_cast<size_t>(len));
  LastRoots& last = Last();
  std::lock_guard lock(last.mu);
  last.pem = bundle;
  last.certs = std::move(certs);
  return bundle;
}

int AddRootCertificates(void* x509_store, std::string_view pem) {
  auto* store = static_cast<X509_STORE*>(x509_store);
  int added = 0;
  LastRoots& last = Last();
  std::unique_lock lock(last.mu);
  if (!last.certs.empty() && last.pem == pem) {
    for (const X509Ptr& cert : last.certs) added += X509_STORE_add_cert(store, cert.get());
  } else {
    lock.unlock();
    BioPtr bio = ReadBio(pem);
    while (X509Ptr cert{PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)}) {
      added += X509_STORE_add_cert(store, cert.get());
    }
  }
  ERR_clear_error();  // a read ends with "no start line"
  return added;
}

void InitOpenSslWithoutCleanup() {
  OPENSSL_init_crypto(
      OPENSSL_INIT_NO_ATEXIT | (kDeferErrorTexts ? OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS : 0),
      nullptr);
}

void InitOpenSslForTls() {
  OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_SSL_STRINGS |
                       (kDeferErrorTexts ? OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS : 0),
                   nullptr);
}

Result<void> CheckKeyPair(const ClientCertificate& pair) {
  Result<ParsedPair> parsed = ParsePair(pair);
  if (!parsed.ok()) return parsed.error();
  return Ok();
}

void InstallHandshakeHook(void* ssl_ctx, HandshakeHook* hook) {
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
      return X509_verify_cert_error_string(verify_result);
  }
}

}  // namespace pr::http
