// The only file that runs TLS sessions with OpenSSL. The connection under TLS is reached
// through a BIO of our own, so the same code serves TCP and a TLS tunnel.
#include "http/tls_conn.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "base/host_name.h"

namespace pr::http {
namespace {

// What the BIO under an SSL object reads from and writes to.
struct BioState {
  std::unique_ptr<Conn> inner;
  SteadyTime write_deadline;
  std::string error;  // the inner connection's failure, for the caller's text
  bool timed_out = false;
};

// kDone counts as all len bytes, because r.size need not hold the count: TlsConn::Write itself
// gives Done(0). A failure sets no retry flag, so OpenSSL treats it as final and the caller finds
// the cause in BioState.
int BioWrite(BIO* bio, const char* data, int len) {
  auto* s = static_cast<BioState*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  IoResult r = s->inner->Write(std::string_view(data, static_cast<size_t>(len)), s->write_deadline);
  if (r.kind == IoResult::kDone) return len;
  if (r.kind == IoResult::kTimeout) s->timed_out = true;
  s->error = r.error;
  return -1;
}

int BioRead(BIO* bio, char* data, int len) {
  auto* s = static_cast<BioState*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  IoResult r = s->inner->TryRead(data, static_cast<size_t>(len));
  switch (r.kind) {
    case IoResult::kDone:
      return static_cast<int>(r.size);
    case IoResult::kEof:
      return 0;
    case IoResult::kWouldBlock:
      // The retry flag turns this -1 into SSL_ERROR_WANT_READ; without it the SSL call would look
      // broken rather than waiting.
      BIO_set_retry_read(bio);
      return -1;
    default:
      s->error = r.error;
      return -1;
  }
}

// The handshake flushes its write BIO and fails unless that gives a positive result; nothing is
// buffered here, so there is nothing to do.
long BioCtrl(BIO*, int cmd, long, void*) { return cmd == BIO_CTRL_FLUSH ? 1 : 0; }

BIO_METHOD* ConnBioMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "pr-conn");
    BIO_meth_set_write(m, BioWrite);
    BIO_meth_set_read(m, BioRead);
    BIO_meth_set_ctrl(m, BioCtrl);
    return m;
  }();
  return method;
}

class TlsConn : public Conn {
 public:
  TlsConn(SSL* ssl, std::unique_ptr<BioState> state) : ssl_(ssl), state_(std::move(state)) {}
  // SSL_free also frees the BIO, which points at *state_; the state is still alive here because
  // members go after the destructor body.
  ~TlsConn() override { SSL_free(ssl_); }

  IoResult TryRead(char* buf, size_t n) override {
    size_t got = 0;
    ERR_clear_error();
    if (SSL_read_ex(ssl_, buf, n, &got) == 1) return IoResult::Done(got);
    int err = SSL_get_error(ssl_, 0);
    if (err == SSL_ERROR_WANT_READ) return IoResult::WouldBlock();
    if (err == SSL_ERROR_ZERO_RETURN) return IoResult::Eof();
    if (!state_->error.empty()) return IoResult::Failed(state_->error);
    unsigned long code = ERR_peek_error();
    // A peer that closes without close_notify ends the stream like a TCP close; the HTTP
    // framing above tells whether anything was cut.
    if (err == SSL_ERROR_SYSCALL || ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
      ERR_clear_error();
      return IoResult::Eof();
    }
    return IoResult::Failed("local error: tls: " + TakeOpenSslReason("read failed"));
  }

  IoResult Write(std::string_view data, SteadyTime deadline) override {
    state_->write_deadline = deadline;
    state_->error.clear();
    state_->timed_out = false;
    ERR_clear_error();
    size_t put = 0;
    if (data.empty() || SSL_write_ex(ssl_, data.data(), data.size(), &put) == 1) {
      return IoResult::Done(0);
    }
    if (state_->timed_out) return IoResult::Timeout();
    if (!state_->error.empty()) return IoResult::Failed(state_->error);
    return IoResult::Failed("local error: tls: " + TakeOpenSslReason("write failed"));
  }

  // Decrypted bytes waiting, here or in a TLS connection under this one. (Not SSL_has_pending:
  // it also counts half a record, whose rest can only come from the socket.)
  bool Pending() const override { return SSL_pending(ssl_) > 0 || state_->inner->Pending(); }
  int fd() const override { return state_->inner->fd(); }
  const std::string& endpoints() const override { return state_->inner->endpoints(); }

 private:
  SSL* const ssl_;
  std::unique_ptr<BioState> state_;
};

// Names are checked against subjectAltName only (RFC 9525); a partial wildcard ("a*.example")
// matches nothing.
constexpr unsigned kHostFlags =
    X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT;

// Whether `cert` has no subjectAltName at all and its subject CN is `name`: a certificate that
// only the old rule would have accepted, which deserves its own reason.
bool OnlyCommonNameMatches(X509* cert, const std::string& name) {
  if (cert == nullptr || X509_get_ext_by_NID(cert, NID_subject_alt_name, -1) >= 0) return false;
  bool match = X509_check_host(cert, name.data(), name.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS,
                               nullptr) == 1;
  ERR_clear_error();
  return match;
}

std::string VerifyFailure(long result, const std::string& name, X509* peer) {
  const std::string failed = "tls: failed to verify certificate: x509: ";
  if (result == X509_V_ERR_HOSTNAME_MISMATCH && OnlyCommonNameMatches(peer, name)) {
    return failed + "certificate relies on legacy Common Name field, use SANs instead";
  }
  if (result == X509_V_ERR_HOSTNAME_MISMATCH || result == X509_V_ERR_IP_ADDRESS_MISMATCH) {
    return failed + "certificate is not valid for " + name;
  }
  return failed + VerifyResultText(result);
}

// The name as the handshake and the check use it: one final dot, which only says that the
// name is absolute, is dropped (RFC 6066 section 3 wants SNI without it).
std::string NameWithoutFinalDot(std::string name) {
  if (name.size() > 1 && name.back() == '.') name.pop_back();
  return name;
}

}  // namespace

// The SSL_CTX keeps a raw pointer to hook, so both live in one heap object whose address stays put
// when the TlsContext changes owner. SSL_CTX_free accepts null, which covers a Make that failed
// early.
struct TlsContext::Impl {
  SSL_CTX* ctx = nullptr;
  bool insecure = false;
  std::string alpn_wire;  // length-prefixed protocol names
  HandshakeHook hook;
  ~Impl() { SSL_CTX_free(ctx); }
};

TlsContext::~TlsContext() = default;

Result<std::unique_ptr<TlsContext>> TlsContext::Make(const TlsClientOptions& options) {
  std::unique_ptr<TlsContext> made(new TlsContext);
  made->impl_ = std::make_unique<Impl>();
  Impl& impl = *made->impl_;
  InitOpenSslForTls();
  ERR_clear_error();
  impl.ctx = SSL_CTX_new(TLS_client_method());
  if (impl.ctx == nullptr) return Error("tls: " + TakeOpenSslReason("cannot make a TLS context"));
  SSL_CTX_set_min_proto_version(impl.ctx, TLS1_2_VERSION);
  // Every connection does a full handshake: a changed client certificate must never be
  // carried over by a resumed session.
  SSL_CTX_set_session_cache_mode(impl.ctx, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_options(impl.ctx, SSL_OP_NO_TICKET);
  impl.insecure = options.insecure;
  if (options.insecure) {
    SSL_CTX_set_verify(impl.ctx, SSL_VERIFY_NONE, nullptr);
  } else {
    SSL_CTX_set_verify(impl.ctx, SSL_VERIFY_PEER, nullptr);
    if (options.root_pem) {
      if (AddRootCertificates(SSL_CTX_get_cert_store(impl.ctx), *options.root_pem) == 0) {
        return Error("tls: no usable CA certificate");
      }
      // Every given CA is a trust anchor, also an intermediate one: a cluster's configuration
      // may carry only the CA that issued the server's certificate. The system's roots keep
      // the full chain rule.
      X509_VERIFY_PARAM_set_flags(SSL_CTX_get0_param(impl.ctx), X509_V_FLAG_PARTIAL_CHAIN);
    } else if (SSL_CTX_set_default_verify_paths(impl.ctx) != 1) {
      ERR_clear_error();  // no system roots: every verification then fails with its own text
    }
  }
  for (const std::string& p : options.alpn) {
    impl.alpn_wire.push_back(static_cast<char>(p.size()));
    impl.alpn_wire += p;
  }
  if (options.certificate) {
    impl.hook.certificate = options.certificate;
    InstallHandshakeHook(impl.ctx, &impl.hook);
  }
  return made;
}

Result<TlsContext::Handshaken> TlsContext::Handshake(std::unique_ptr<Conn> inner,
                                                     const std::string& server_name,
                                                     SteadyTime deadline) {
  Impl& impl = *impl_;
  ERR_clear_error();
  SSL* ssl = SSL_new(impl.ctx);
  BIO* bio = ssl != nullptr ? BIO_new(ConnBioMethod()) : nullptr;
  if (bio == nullptr) {
    SSL_free(ssl);
    return Error("tls: handshake failed: " + TakeOpenSslReason("out of memory"));
  }
  auto state = std::make_unique<BioState>();
  state->inner = std::move(inner);
  state->write_deadline = deadline;
  BioState* io = state.get();
  BIO_set_data(bio, io);
  BIO_set_init(bio, 1);
  SSL_set_bio(ssl, bio, bio);
  auto conn = std::make_unique<TlsConn>(ssl, std::move(state));

  const std::string name = NameWithoutFinalDot(server_name);
  bool ip = pr::IsIpAddress(name);
  if (!ip && !name.empty()) SSL_set_tlsext_host_name(ssl, name.c_str());
  if (!impl.insecure) {
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    X509_VERIFY_PARAM_set_hostflags(param, kHostFlags);
    if (ip) {
      X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str());
    } else {
      X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size());
    }
  }
  if (!impl.alpn_wire.empty()) {
    SSL_set_alpn_protos(ssl, reinterpret_cast<const unsigned char*>(impl.alpn_wire.data()),
                        static_cast<unsigned>(impl.alpn_wire.size()));
  }
  impl.hook.failure.reset();
  for (;;) {
    ERR_clear_error();
    int rc = SSL_connect(ssl);
    if (rc == 1) break;
    int err = SSL_get_error(ssl, rc);
    if (err == SSL_ERROR_WANT_READ) {
      if (!io->inner->WaitReadable(deadline)) return Error("TLS handshake timeout");
      continue;
    }
    if (impl.hook.failure) {
      ERR_clear_error();
      return *impl.hook.failure;
    }
    if (io->timed_out) return Error("TLS handshake timeout");
    long verify = SSL_get_verify_result(ssl);
    if (verify != X509_V_OK) {
      ERR_clear_error();
      // The chain the server sent, leaf first; the peer certificate itself is only kept once
      // it is verified.
      STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl);
      X509* leaf = chain != nullptr && sk_X509_num(chain) > 0 ? sk_X509_value(chain, 0) : nullptr;
      return Error(VerifyFailure(verify, name, leaf));
    }
    if (!io->error.empty()) return Error(io->error);
    std::string reason = TakeOpenSslReason("EOF");
    if (reason == "unexpected eof while reading") reason = "EOF";
    return Error("tls: handshake failed: " + reason);
  }
  const unsigned char* proto = nullptr;
  unsigned proto_len = 0;
  SSL_get0_alpn_selected(ssl, &proto, &proto_len);
  Handshaken done;
  done.alpn.assign(reinterpret_cast<const char*>(proto), proto_len);
  done.conn = std::move(conn);
  return done;
}

}  // namespace pr::http
