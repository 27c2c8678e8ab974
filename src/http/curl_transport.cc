// The only file that includes libcurl. One easy handle per transport holds the connection and
// TLS session caches; requests on it are serialised by a lock, which the single-threaded run
// never contends.
#include "http/curl_transport.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <mutex>

#include "base/quote.h"
#include "base/strings.h"
#include "http/header_safety.h"
#include "http/redirect_policy.h"
#include "http/response_head.h"
#include "http/tls_openssl.h"
#include "http/transfer_failure.h"

namespace pr::http {
namespace {

using Clock = std::chrono::steady_clock;

// Bytes of a redirect answer's body read before the connection is given up.
constexpr size_t kRedirectBodyLimit = 2048;

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct ParsedUrl {
  std::string scheme;         // lower case
  std::string host;           // as in the URL, IPv6 in brackets
  std::string explicit_port;  // "" when the URL names none
  int port = 0;               // explicit or default
  std::string bare_host() const {
    return host.size() > 1 && host.front() == '[' ? host.substr(1, host.size() - 2) : host;
  }
  std::string authority() const {
    return explicit_port.empty() ? host : host + ":" + explicit_port;
  }
  UrlOrigin origin() const { return {scheme, LowerAscii(bare_host()), port}; }
};

struct CurlUrlHandle {
  CURLU* u = curl_url();
  ~CurlUrlHandle() { curl_url_cleanup(u); }
  std::string Get(CURLUPart part, unsigned flags = 0) const {
    char* out = nullptr;
    if (curl_url_get(u, part, &out, flags) != CURLUE_OK) return "";
    std::string s = out;
    curl_free(out);
    return s;
  }
};

Result<ParsedUrl> ParseUrl(const CurlUrlHandle& h) {
  ParsedUrl p;
  p.scheme = LowerAscii(h.Get(CURLUPART_SCHEME));
  p.host = h.Get(CURLUPART_HOST);
  p.explicit_port = h.Get(CURLUPART_PORT);
  p.port = std::atoi(h.Get(CURLUPART_PORT, CURLU_DEFAULT_PORT).c_str());
  if (p.scheme != "http" && p.scheme != "https") {
    return Error(fmt::format("unsupported protocol scheme {}", Quote(p.scheme)));
  }
  if (p.host.empty()) return Error("no Host in request URL");
  return p;
}

Result<ParsedUrl> ParseUrl(const std::string& url) {
  CurlUrlHandle h;
  if (CURLUcode rc = curl_url_set(h.u, CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK) {
    return Error(fmt::format("parse {}: {}", Quote(url), curl_url_strerror(rc)));
  }
  return ParseUrl(h);
}

std::string SockaddrText(const sockaddr* addr) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr->sa_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(addr);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    return fmt::format("{}:{}", text, ntohs(in->sin_port));
  }
  if (addr->sa_family == AF_INET6) {
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    return fmt::format("[{}]:{}", text, ntohs(in6->sin6_port));
  }
  return "unknown address";
}

// Everything one libcurl transfer (one hop) reads and writes in its callbacks.
struct Transfer {
  CURL* easy = nullptr;
  const HttpRequest* request = nullptr;
  // connection
  int fd = -1;          // the socket opened by this transfer, -1 when a connection is reused
  std::string dialled;  // the last address a socket was opened for
  bool tcp_established = false;
  long user_timeout_ms = 0;
  // TLS handshake limit
  bool needs_tls = false;  // the connection carries TLS (to the server or an https proxy)
  bool tunnel = false;     // TLS to the server runs inside an HTTP CONNECT tunnel
  std::chrono::seconds handshake_limit{10};
  std::optional<Clock::time_point> tls_started;
  bool handshake_timed_out = false;
  // answer
  ResponseHead head;
  bool redirect = false;  // a followed redirect: its body is thrown away
  std::optional<size_t> limit;
  bool limit_hit = false;
  size_t discarded = 0;
  std::string body;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (t->head.AddLine(std::string_view(data, size * count))) {
    HttpHeaders headers = t->head.Headers();
    t->redirect = IsFollowedRedirect(t->head.status()) && headers.Has("Location");
    if (!t->redirect && t->request->body_limit) {
      t->limit = t->request->body_limit(t->head.status(), headers);
    }
  }
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t total = size * count;
  if (t->redirect) {
    t->discarded += total;
    return t->discarded > kRedirectBodyLimit ? 0 : total;
  }
  if (!t->limit || total <= *t->limit - t->body.size()) {
    t->body.append(data, total);
    return total;
  }
  t->body.append(data, *t->limit - t->body.size());
  t->limit_hit = true;
  return 0;  // anything short of `total` stops the transfer
}

curl_socket_t OnOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
  auto* t = static_cast<Transfer*>(user);
  t->dialled = SockaddrText(&address->addr);
  int fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  t->fd = fd;
  return fd < 0 ? CURL_SOCKET_BAD : fd;
}

int OnSocketOptions(void* user, curl_socket_t fd, curlsocktype purpose) {
  auto* t = static_cast<Transfer*>(user);
  if (purpose == CURLSOCKTYPE_IPCXN && t->user_timeout_ms > 0) {
    unsigned int ms = static_cast<unsigned int>(t->user_timeout_ms);
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &ms, sizeof ms);
  }
  return CURL_SOCKOPT_OK;
}

// Notes when this transfer's new TCP connection is established (for the timeout text), and
// enforces the TLS handshake limit, which libcurl lacks (its connect limit covers TCP, proxy
// and TLS together): the clock starts once the TCP connection is established (and, through a
// CONNECT tunnel, once the proxy has answered) and stops when the transfer proper begins.
// libcurl calls this at least once a second.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->fd < 0) return 0;
  if (!t->tcp_established) {
    tcp_info info{};
    socklen_t len = sizeof info;
    t->tcp_established = getsockopt(t->fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 &&
                         info.tcpi_state == TCP_ESTABLISHED;
    if (!t->tcp_established) return 0;
  }
  if (!t->needs_tls) return 0;
  curl_off_t pretransfer = 0;
  curl_easy_getinfo(t->easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
  if (pretransfer > 0) return 0;
  Clock::time_point now = Clock::now();
  if (!t->tls_started) {
    long connect_code = 0;
    curl_easy_getinfo(t->easy, CURLINFO_HTTP_CONNECTCODE, &connect_code);
    if (t->tunnel && connect_code == 0) return 0;
    t->tls_started = now;
    return 0;
  }
  if (now - *t->tls_started >= t->handshake_limit) {
    t->handshake_timed_out = true;
    return 1;
  }
  return 0;
}

CURLcode OnSslContext(CURL*, void* ssl_ctx, void* user) {
  InstallHandshakeHook(ssl_ctx, static_cast<HandshakeHook*>(user));
  return CURLE_OK;
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  void Add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

class CurlRoundTripper : public RoundTripper {
 public:
  CurlRoundTripper(TransportOptions options, std::shared_ptr<ClientCertificateSource> certs,
                   std::shared_ptr<std::atomic<bool>> close_requested)
      : options_(std::move(options)),
        certs_(std::move(certs)),
        close_requested_(std::move(close_requested)) {
    InitCurlOnce();
    easy_ = curl_easy_init();
    if (certs_) {
      hook_.certificate = [certs = certs_] { return certs->Current(); };
    }
  }
  ~CurlRoundTripper() override { curl_easy_cleanup(easy_); }

  Result<HttpResponse> RoundTrip(const HttpRequest& request) override {
    std::lock_guard lock(mu_);
    if (close_requested_->exchange(false)) {
      // A new handle has empty connection and TLS session caches: nothing made with an old
      // client certificate is reused or resumed.
      curl_easy_cleanup(easy_);
      easy_ = curl_easy_init();
    }
    HttpRequest hop = request;
    for (int redirects = 0;; ++redirects) {
      Result<ParsedUrl> url = ParseUrl(hop.url);
      if (!url.ok()) return url.error();
      Transfer t;
      Result<HttpResponse> answer = Perform(hop, *url, t);
      if (!answer.ok() || !t.redirect) return answer;
      if (redirects == kMaxRedirects) {
        return Error(fmt::format("stopped after {} redirects", kMaxRedirects));
      }
      const std::string* location = answer->headers.Get("Location");
      CurlUrlHandle next;
      curl_url_set(next.u, CURLUPART_URL, hop.url.c_str(), 0);
      if (curl_url_set(next.u, CURLUPART_URL, location->c_str(), 0) != CURLUE_OK) {
        return Error(fmt::format("failed to parse Location header {}", Quote(*location)));
      }
      Result<ParsedUrl> next_url = ParseUrl(next);
      if (!next_url.ok()) return next_url.error();
      hop = NextRedirectRequest(hop, t.head.status(), next.Get(CURLUPART_URL),
                                next_url->origin() == url->origin());
    }
  }

 private:
  Result<HttpResponse> Perform(const HttpRequest& request, const ParsedUrl& url, Transfer& t) {
    if (Result<void> safe = CheckHeaderSafety(request.headers); !safe.ok()) return safe.error();
    CURL* h = easy_;
    curl_easy_reset(h);
    t.easy = h;
    t.request = &request;
    hook_.failure.reset();
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);

    // Where to connect. With a TLS server name the URL carries that name (SNI and certificate
    // check use it), CONNECT_TO sends the connection to the real host, and the Host header
    // (:authority in HTTP/2) stays the request URL's.
    const TlsConfig* tls = options_.tls ? &*options_.tls : nullptr;
    bool https = url.scheme == "https";
    std::string tls_name = tls && https && !tls->server_name.empty() ? tls->server_name : "";
    HeaderList headers;
    std::string target = request.url;
    std::string connect_to;
    curl_slist* connect_to_list = nullptr;
    if (!tls_name.empty()) {
      CurlUrlHandle u;
      curl_url_set(u.u, CURLUPART_URL, request.url.c_str(), 0);
      curl_url_set(u.u, CURLUPART_HOST, tls_name.c_str(), 0);
      target = u.Get(CURLUPART_URL);
      connect_to = fmt::format("{}:{}:{}:{}", tls_name, url.port, url.host, url.port);
      connect_to_list = curl_slist_append(nullptr, connect_to.c_str());
      curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to_list);
      headers.Add("Host: " + url.authority());
    }
    curl_easy_setopt(h, CURLOPT_URL, target.c_str());

    // The proxy is always decided here and given explicitly, with NOPROXY empty, so libcurl's
    // own reading of the proxy variables never applies.
    std::string proxy = options_.fixed_proxy;
    if (proxy.empty()) {
      proxy =
          ProxyForRequest(options_.proxy_env, url.scheme, url.bare_host(), url.port).value_or("");
    }
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    bool https_proxy = LowerAscii(proxy.substr(0, 8)) == "https://";
    bool http_proxy = LowerAscii(proxy.substr(0, 7)) == "http://";

    curl_easy_setopt(h, CURLOPT_HTTP_VERSION,
                     options_.offer_http2 ? CURL_HTTP_VERSION_2TLS : CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(h, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    curl_easy_setopt(h, CURLOPT_PROXY_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    if (tls && tls->root_pem) {
      // The CA replaces the system roots: the blob replaces the bundle file, and the hashed
      // directory must go too or its roots stay trusted. An https proxy is checked the same way.
      curl_blob blob{const_cast<char*>(tls->root_pem->data()), tls->root_pem->size(),
                     CURL_BLOB_COPY};
      curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
      curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
      curl_easy_setopt(h, CURLOPT_PROXY_CAINFO_BLOB, &blob);
      curl_easy_setopt(h, CURLOPT_PROXY_CAPATH, nullptr);
    }
    if (tls && tls->insecure) {
      curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
      curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
      curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYPEER, 0L);
      curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYHOST, 0L);
    }
    if (certs_) {
      curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
      curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &hook_);
    }

    bool gzip = options_.compression && !request.headers.Has("Accept-Encoding");
    if (gzip) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");

    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options_.connect_timeout.count() * 1000));
    if (options_.timeout.count() > 0) {
      curl_easy_setopt(
          h, CURLOPT_TIMEOUT_MS,
          static_cast<long>(
              std::chrono::duration_cast<std::chrono::milliseconds>(options_.timeout).count()));
    }
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    if (options_.health_read_idle) {
      curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE,
                       static_cast<long>(options_.health_read_idle->count()));
      curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL,
                       static_cast<long>(options_.health_ping_timeout.count()));
      t.user_timeout_ms =
          static_cast<long>((*options_.health_read_idle + options_.health_ping_timeout).count()) *
          1000;
    } else {
      curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, static_cast<long>(options_.keep_alive.count()));
      curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, static_cast<long>(options_.keep_alive.count()));
    }
    curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, OnSocketOptions);
    curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, &t);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &t);
    t.needs_tls = https || https_proxy;
    t.tunnel = https && (http_proxy || https_proxy);
    t.handshake_limit = options_.tls_handshake_timeout;
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);

    // Method and body.
    static const std::string kNoBody;
    const std::string& body = request.body ? *request.body : kNoBody;
    if (request.method == "GET") {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
      if (request.method != "POST") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      }
      if (request.method == "POST" || request.body) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      }
    }

    // Headers: the request's own, and libcurl's defaults switched off.
    for (const HttpHeader& field : request.headers.all()) {
      if (!tls_name.empty() && strcasecmp(field.name.c_str(), "Host") == 0) continue;
      headers.Add(field.value.empty() ? field.name + ";" : field.name + ": " + field.value);
    }
    headers.Add("Expect:");
    if (!request.headers.Has("Accept")) headers.Add("Accept:");
    if (!request.headers.Has("Content-Type")) headers.Add("Content-Type:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);

    CURLcode rc = curl_easy_perform(h);
    curl_slist_free_all(connect_to_list);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);

    bool stopped_on_purpose = rc == CURLE_WRITE_ERROR && (t.limit_hit || t.redirect);
    if (!t.head.complete()) {
      return Error(Cause(rc, errbuf, t, url, tls_name, proxy));
    }
    HttpResponse answer;
    answer.status_code = t.head.status();
    answer.protocol = t.head.protocol();
    answer.headers = t.head.Headers(gzip);
    answer.body = std::move(t.body);
    if (rc != CURLE_OK && !stopped_on_purpose) {
      answer.body_error = Error(Cause(rc, errbuf, t, url, tls_name, proxy));
      answer.body_stream_error = rc == CURLE_HTTP2_STREAM;
    }
    return answer;
  }

  // What libcurl and the socket layer know of a failed transfer, for its cause text.
  std::string Cause(CURLcode rc, const char* errbuf, const Transfer& t, const ParsedUrl& url,
                    const std::string& tls_name, const std::string& proxy) {
    using Kind = TransferFailure::Kind;
    TransferFailure f;
    static const std::pair<CURLcode, Kind> kKinds[] = {
        {CURLE_COULDNT_CONNECT, Kind::kConnect},
        {CURLE_COULDNT_RESOLVE_HOST, Kind::kResolveHost},
        {CURLE_COULDNT_RESOLVE_PROXY, Kind::kResolveProxy},
        {CURLE_OPERATION_TIMEDOUT, Kind::kTimedOut},
        {CURLE_PEER_FAILED_VERIFICATION, Kind::kPeerVerification},
        {CURLE_SSL_CONNECT_ERROR, Kind::kTlsConnect},
        {CURLE_RECV_ERROR, Kind::kReceive},
        {CURLE_SEND_ERROR, Kind::kSend},
        {CURLE_GOT_NOTHING, Kind::kNothing},
        {CURLE_PARTIAL_FILE, Kind::kPartial},
    };
    for (const auto& [code, kind] : kKinds) {
      if (code == rc) f.kind = kind;
    }
    if (rc == CURLE_ABORTED_BY_CALLBACK && t.handshake_timed_out) {
      f.kind = Kind::kHandshakeTimedOut;
    }
    if (hook_.failure) f.certificate_failure = hook_.failure->text();
    f.detail = errbuf[0] != '\0' ? errbuf : curl_easy_strerror(rc);
    long os_errno = 0;
    curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &os_errno);
    f.os_errno = static_cast<int>(os_errno);
    f.via_proxy = !proxy.empty();
    f.dialled = t.dialled;
    f.host = url.bare_host();
    f.tls_name = tls_name;
    if (Result<ParsedUrl> p = ParseUrl(proxy); p.ok()) f.proxy_host = p->bare_host();
    f.new_connection = t.fd >= 0;
    f.tcp_established = t.tcp_established;
    f.needs_tls = t.needs_tls;
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(easy_, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    f.transfer_started = pretransfer > 0;
    curl_easy_getinfo(easy_, CURLINFO_SSL_VERIFYRESULT, &f.verify_result);
    if (LowerAscii(proxy.substr(0, 8)) == "https://") {
      curl_easy_getinfo(easy_, CURLINFO_PROXY_SSL_VERIFYRESULT, &f.proxy_verify_result);
    }
    auto address = [](const char* ip, long port) {
      std::string s = ip != nullptr ? ip : "";
      return s.find(':') != std::string::npos ? fmt::format("[{}]:{}", s, port)
                                              : fmt::format("{}:{}", s, port);
    };
    char* ip = nullptr;
    long port = 0;
    curl_easy_getinfo(easy_, CURLINFO_LOCAL_IP, &ip);
    curl_easy_getinfo(easy_, CURLINFO_LOCAL_PORT, &port);
    f.local_address = address(ip, port);
    curl_easy_getinfo(easy_, CURLINFO_PRIMARY_IP, &ip);
    curl_easy_getinfo(easy_, CURLINFO_PRIMARY_PORT, &port);
    f.remote_address = address(ip, port);
    return DescribeTransferFailure(f);
  }

  const TransportOptions options_;
  const std::shared_ptr<ClientCertificateSource> certs_;
  const std::shared_ptr<std::atomic<bool>> close_requested_;
  std::mutex mu_;
  CURL* easy_;          // guarded by mu_
  HandshakeHook hook_;  // its address is handed to every TLS context the handle makes
};

}  // namespace

CurlTransport NewCurlTransport(TransportOptions options,
                               std::shared_ptr<ClientCertificateSource> client_certificate) {
  auto close_requested = std::make_shared<std::atomic<bool>>(false);
  CurlTransport transport;
  transport.round_tripper = std::make_unique<CurlRoundTripper>(
      std::move(options), std::move(client_certificate), close_requested);
  transport.close_all = [close_requested] { close_requested->store(true); };
  return transport;
}

}  // namespace pr::http
