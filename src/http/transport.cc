// One transport keeps one connection; requests on it are serialised by a lock, which the
// single-threaded run never contends.
#include "http/transport.h"

#include <atomic>
#include <mutex>

#include "base/quote.h"
#include "base/real_system.h"
#include "base/strings.h"
#include "base/url.h"
#include "http/body_sink.h"
#include "http/connect_tunnel.h"
#include "http/dial.h"
#include "http/h1_connection.h"
#include "http/h2_connection.h"
#include "http/header_safety.h"
#include "http/proxy_tunnel.h"
#include "http/redirect_policy.h"
#include "http/tls_conn.h"

namespace pr::http {
namespace {

using Clock = std::chrono::steady_clock;

// Bytes of a redirect answer's body read before the connection is given up.
constexpr size_t kRedirectBodyLimit = 2048;

// A request URL split into the parts that dialling, TLS and the request line need. ParseTarget
// fills every field, so later code can use the host and port without checking them again.
struct Target {
  Url url;
  std::string scheme;     // "http" or "https"
  std::string host;       // without brackets
  int port = 0;           // explicit or the scheme's default
  std::string authority;  // host[:port] as in the URL
  std::string path;       // escaped path and query
  UrlOrigin origin() const { return {scheme, LowerAscii(host), port}; }
};

Result<Target> ParseTarget(const std::string& text) {
  Result<Url> url = ParseUrl(text);
  if (!url.ok()) return url.error();
  Target t;
  t.scheme = url->scheme;
  if (t.scheme != "http" && t.scheme != "https") {
    return Error("unsupported protocol scheme " + Quote(url->scheme));
  }
  t.host = url->Hostname();
  if (t.host.empty()) return Error("no Host in request URL");
  std::string port = url->Port();
  t.port = t.scheme == "https" ? 443 : 80;
  if (!port.empty()) {
    Result<int64_t> number = ParseInteger(port, 0, 65535);
    if (!number.ok()) {
      return Error("parse " + Quote(RedactUrlPassword(url->String())) +
                   ": Port number was not a decimal number between 0 and 65535");
    }
    t.port = static_cast<int>(*number);
  }
  t.authority = url->host;
  t.path = url->EscapedPath();
  if (t.path.empty()) t.path = "/";
  if (url->force_query || !url->raw_query.empty()) t.path += "?" + url->raw_query;
  // Moved last, because the lines above still read from it. RoundTrip later resolves a relative
  // Location against this URL.
  t.url = std::move(*url);
  return t;
}

struct Proxy {
  std::string scheme;  // "http", "https" or "socks5h"
  std::string host;
  int port = 0;
  std::optional<ProxyCredentials> credentials;
};

// The proxy of a request. The failures never show the URL: it may hold a password.
Result<Proxy> ParseProxy(const std::string& text) {
  Result<Url> url = ParseUrl(text);
  if (!url.ok()) return Error("proxyconnect tcp: the proxy URL does not parse");
  Proxy p;
  p.scheme = url->scheme;
  // The scheme decides how Connect reaches the server: "https" adds a TLS handshake with the proxy
  // itself, and "socks5h" uses a SOCKS5 tunnel for both http and https targets.
  if (p.scheme != "http" && p.scheme != "https" && p.scheme != "socks5h") {
    return Error("proxyconnect tcp: unsupported proxy scheme " + Quote(url->scheme));
  }
  p.host = url->Hostname();
  std::string port = url->Port();
  p.port = p.scheme == "https" ? 443 : p.scheme == "http" ? 80 : 1080;
  if (!port.empty()) {
    Result<int64_t> number = ParseInteger(port, 0, 65535);
    if (!number.ok()) {
      return Error("proxyconnect tcp: the proxy URL's port is not a number up to 65535");
    }
    p.port = static_cast<int>(*number);
  }
  // Left unset when the proxy URL has no user info, which is different from an empty username and
  // password.
  if (url->user) p.credentials = ProxyCredentials{url->user->username, url->user->password};
  return p;
}

// What one connection was made for: a reused connection must have been made the same way.
struct RouteKey {
  std::string scheme, host, proxy;
  int port = 0;
  // All four fields must match. The proxy is compared as its whole URL text, so a change in its
  // user info alone already leads to a new connection.
  bool operator==(const RouteKey&) const = default;
};

// One open connection in whichever protocol was settled on. Connect sets exactly one of h2 and h1,
// and both methods rely on that: with neither set they would dereference null.
struct Connection {
  RouteKey key;
  std::unique_ptr<H2Connection> h2;
  std::unique_ptr<H1Connection> h1;
  bool Reusable() { return h2 ? h2->Reusable() : h1->Reusable(); }
  ExchangeEnd RoundTrip(const OutgoingRequest& r, const AnswerSink& s, const ExchangeTimes& t) {
    return h2 ? h2->RoundTrip(r, s, t) : h1->RoundTrip(r, s, t);
  }
};

// The answer of one hop as it is read.
struct Answer {
  // Borrowed from Hop's caller, and set before the exchange starts because Head reads the
  // request's body_limit through it.
  const HttpRequest* request = nullptr;
  bool gzip_offered = false;
  int status = 0;
  HttpHeaders headers;
  bool redirect = false;
  bool decoded = false;
  std::unique_ptr<BodySink> sink;  // made with the head

  // Runs when the status and headers arrive, and has to come before Body, since the sink is made
  // here. The choice between following, decoding and limiting the body is settled at this point.
  Result<void> Head(int code, const HttpHeaders& fields) {
    status = code;
    headers = fields;
    // A redirect status without a Location field is not followed; it goes back to the caller as an
    // ordinary answer with its full body handling.
    redirect = IsFollowedRedirect(code) && fields.Has("Location");
    BodySinkOptions o;
    const std::string* encoding = fields.Get("Content-Encoding");
    decoded = gzip_offered && encoding != nullptr && IsGzipEncoding(*encoding);
    o.gzip = decoded && !redirect;
    // A redirect's body is not handed to the caller, so the fixed limit applies and the request's
    // own body_limit is not asked. That callback therefore sees just the answers that are not
    // followed.
    if (redirect) {
      o.keep_at_most = kRedirectBodyLimit;
    } else if (request->body_limit) {
      o.keep_at_most = request->body_limit(code, fields);
    }
    sink = std::make_unique<BodySink>(o);
    return Ok();
  }

  // True asks for more bytes. False tells the reader that the sink has what it wants, for instance
  // because keep_at_most was reached, and is not an error.
  Result<bool> Body(std::string_view bytes) {
    Result<BodySink::Progress> taken = sink->Add(bytes);
    if (!taken.ok()) return taken.error();
    return *taken == BodySink::Progress::kMore;
  }

  // The head as the caller sees it: a decoded body's encoding and length are dropped.
  HttpHeaders VisibleHeaders() const {
    if (!decoded) return headers;
    HttpHeaders visible;
    for (const HttpHeader& h : headers.all()) {
      if (EqualsIgnoringAsciiCase(h.name, "Content-Encoding") ||
          EqualsIgnoringAsciiCase(h.name, "Content-Length")) {
        continue;
      }
      visible.Add(h.name, h.value);
    }
    return visible;
  }
};

// The request as it goes on the wire to `target`, through `via` when set.
OutgoingRequest Outgoing(const HttpRequest& request, const Target& target,
                         const std::optional<Proxy>& via, bool gzip) {
  OutgoingRequest out;
  out.method = request.method;
  out.scheme = target.scheme;
  out.authority = target.authority;
  // A plain http request goes to an http(s) proxy whole, in absolute form; everything else
  // goes through a tunnel.
  bool absolute_form = via && via->scheme != "socks5h" && target.scheme == "http";
  out.target = absolute_form ? target.scheme + "://" + target.authority + target.path : target.path;
  out.accept_gzip = gzip;
  for (const HttpHeader& h : request.headers.all()) {
    if (EqualsIgnoringAsciiCase(h.name, "Host")) {
      // Replaces just the authority that is sent. The dialled address, the TLS name and the
      // absolute-form target above still come from the URL.
      out.authority = h.value;  // the request's own Host names the authority
    } else {
      out.headers.Add(h.name, h.value);
    }
  }
  // Set solely for a request the proxy itself reads. For tunnels, Connect gives the credentials to
  // the tunnel handshake, so they stay out of the request that travels on to the server.
  if (absolute_form && via->credentials) {
    out.proxy_authorization = BasicProxyAuthorization(*via->credentials);
  }
  out.body = request.body;
  bool body_method =
      request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
  // POST, PUT and PATCH state a size of 0 even without a body. A GET without a body leaves
  // body_size untouched.
  if (request.body || body_method) out.body_size = request.body ? request.body->size() : 0;
  return out;
}

// Works in three layers: RoundTrip follows redirects, Hop carries out one request including
// resends, and Connect builds the connection Hop needs. Hop, Context and Connect run with mu_ held
// by RoundTrip and must not lock it again.
class HttpTransport : public RoundTripper {
 public:
  HttpTransport(TransportOptions options, std::shared_ptr<ClientCertificateSource> certs,
                std::shared_ptr<std::atomic<bool>> close_requested)
      : options_(std::move(options)),
        certs_(std::move(certs)),
        close_requested_(std::move(close_requested)) {}

  Result<HttpResponse> RoundTrip(const HttpRequest& request) override {
    std::lock_guard lock(mu_);
    // Reads and clears the flag in one step, so one close_all call drops the kept connection once.
    // The drop happens here, under the lock, and not in the thread that called close_all.
    if (close_requested_->exchange(false)) kept_.reset();
    // One deadline is set for the whole chain, so redirects and resends share the time limit
    // instead of restarting it. The maximum value stands for no limit.
    SteadyTime deadline = SteadyTime::max();
    if (options_.timeout.count() > 0) {
      deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(options_.timeout);
    }
    HttpRequest hop = request;
    Result<Target> target = ParseTarget(hop.url);
    if (!target.ok()) return target.error();
    for (int redirects = 0;; ++redirects) {
      Answer answer;
      Result<HttpResponse> got = Hop(hop, *target, deadline, answer);
      // Reached with an answer even if a redirect's body failed partway: that sets body_error but
      // leaves the result ok, and the redirect is still followed because its headers suffice.
      if (!got.ok() || !answer.redirect) return got;
      // The counter holds the redirects already followed, so a chain may send kMaxRedirects + 1
      // requests before one more redirect becomes this error.
      if (redirects == kMaxRedirects) {
        return Error("stopped after " + std::to_string(kMaxRedirects) + " redirects");
      }
      const std::string* location = got->headers.Get("Location");
      Result<Url> reference = ParseUrl(*location);
      if (location->empty() || !reference.ok()) {
        return Error("failed to parse Location header " + Quote(RedactUrlPassword(*location)));
      }
      std::string next = ResolveReference(target->url, *reference).String();
      Result<Target> next_target = ParseTarget(next);
      if (!next_target.ok()) return next_target.error();
      // The origins are compared before target is replaced below; afterwards both sides would be
      // the same hop and the change would go unnoticed.
      hop =
          NextRedirectRequest(hop, answer.status, next, next_target->origin() == target->origin());
      target = std::move(next_target);
    }
  }

 private:
  // Sends one request and reads its answer. The answer is an out parameter because RoundTrip needs
  // its status and redirect flag, which HttpResponse does not carry in full.
  Result<HttpResponse> Hop(const HttpRequest& request, const Target& target, SteadyTime deadline,
                           Answer& answer) {
    if (Result<void> safe = CheckHeaderSafety(request.headers); !safe.ok()) {
      return safe.error();
    }
    std::string proxy = options_.fixed_proxy;
    // Chosen anew on each hop, so a redirect to another host can go through a different proxy or
    // none. A fixed proxy wins over the environment.
    if (proxy.empty()) {
      proxy =
          ProxyForRequest(options_.proxy_env, target.scheme, target.host, target.port).value_or("");
    }
    std::optional<Proxy> via;
    if (!proxy.empty()) {
      Result<Proxy> parsed = ParseProxy(proxy);
      if (!parsed.ok()) return parsed.error();
      via = std::move(*parsed);
    }
    bool gzip = options_.compression && !request.headers.Has("Accept-Encoding");
    OutgoingRequest out = Outgoing(request, target, via, gzip);

    RouteKey key{target.scheme, LowerAscii(target.host), proxy, target.port};
    ExchangeTimes times{deadline};
    for (int resends = 0;; ++resends) {
      // Starts each attempt from a blank answer, so nothing from a refused attempt, such as its
      // head or sink, reaches the next one.
      answer = Answer();
      answer.request = &request;
      answer.gzip_offered = gzip;
      if (!kept_ || !(kept_->key == key) || !kept_->Reusable()) {
        // The old connection is released before the new one is made. If Connect then fails, kept_
        // stays empty and the next request starts afresh.
        kept_.reset();
        Result<std::unique_ptr<Connection>> made = Connect(key, target, via, deadline);
        if (!made.ok()) return made.error();
        kept_ = std::move(*made);
      }
      AnswerSink sink;
      sink.head = [&answer](int status, const HttpHeaders& h) { return answer.Head(status, h); };
      sink.body = [&answer](std::string_view bytes) { return answer.Body(bytes); };
      // Noted now because kept_ may be reset right after the exchange, before the response's
      // protocol is filled in.
      bool h2 = kept_->h2 != nullptr;
      ExchangeEnd end = kept_->RoundTrip(out, sink, times);
      // With kRefusedResends at 5, resends runs from 0 to 5: five refusals lead to another try,
      // and the sixth is returned as the error below.
      if (end.kind == ExchangeEnd::kRefused && resends < kRefusedResends) {
        kept_.reset();
        continue;
      }
      if (end.kind != ExchangeEnd::kComplete || !kept_->Reusable()) kept_.reset();
      if (end.kind == ExchangeEnd::kRefused) return *end.error;
      // Also protects the code below: without a head, no sink was made, and Finish and TakeBody
      // would act on a null pointer.
      if (!end.head_seen) return *end.error;
      HttpResponse response;
      response.status_code = answer.status;
      response.protocol = h2 ? "HTTP/2" : "HTTP/1.1";
      if (end.kind == ExchangeEnd::kFailed) {
        response.body_error = end.error;
        response.body_stream_error = end.stream_error;
      } else if (Result<void> done = answer.sink->Finish(); !done.ok()) {
        response.body_error = done.error();
      }
      response.headers = answer.VisibleHeaders();
      response.body = answer.sink->TakeBody();
      return response;
    }
  }

  TlsContext* Context(bool for_proxy, Error* failure) {
    // A reference to the member, so the assignment at the end fills the cache. A failed Make
    // leaves it empty, and the next connection tries again.
    std::unique_ptr<TlsContext>& ctx = for_proxy ? proxy_tls_ : server_tls_;
    if (ctx) return ctx.get();
    TlsClientOptions o;
    if (options_.tls) {
      o.root_pem = options_.tls->root_pem;
      o.insecure = options_.tls->insecure;
    }
    if (for_proxy) {
      // An https proxy is offered HTTP/1.1 alone, whatever offer_http2 says. The client
      // certificate is likewise set up just for the server's context.
      o.alpn = {"http/1.1"};
    } else {
      o.alpn = options_.offer_http2 ? std::vector<std::string>{"h2", "http/1.1"}
                                    : std::vector<std::string>{"http/1.1"};
      // The lambda holds its own shared reference to the source and calls Current() each time it
      // is asked, so a cached context does not pin one certificate.
      if (certs_) o.certificate = [certs = certs_] { return certs->Current(); };
    }
    Result<std::unique_ptr<TlsContext>> made = TlsContext::Make(o);
    if (!made.ok()) {
      *failure = made.error();
      return nullptr;
    }
    ctx = std::move(*made);
    return ctx.get();
  }

  // Builds the connection from the outside in: TCP, TLS to an https proxy, the tunnel, then TLS to
  // the server. Each step takes over or works on the stream the previous one left in conn.
  Result<std::unique_ptr<Connection>> Connect(const RouteKey& key, const Target& target,
                                              const std::optional<Proxy>& proxy,
                                              SteadyTime deadline) {
    DialOptions dial;
    dial.keep_alive = options_.keep_alive;
    // The earlier limit wins: with 10 seconds left overall and a connect timeout of 30, dialling
    // gets 10. Opening a tunnel shares this same moment with the dial.
    auto connect_by = std::min(deadline, Clock::now() + options_.connect_timeout);
    dial.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(connect_by - Clock::now());
    // A function rather than a fixed time, so each handshake's limit counts from its own start and
    // a slow dial does not use it up.
    auto handshake_by = [&] {
      return std::min(deadline, Clock::now() + options_.tls_handshake_timeout);
    };
    std::unique_ptr<Conn> conn;
    bool tunnel_needed = target.scheme == "https";
    if (proxy) {
      Result<std::unique_ptr<Conn>> dialled = DialTcp(proxy->host, proxy->port, dial);
      if (!dialled.ok()) return Error("proxyconnect tcp: " + dialled.error().text());
      conn = std::move(*dialled);
      if (proxy->scheme == "https") {
        Error failure("");
        TlsContext* ctx = Context(true, &failure);
        if (ctx == nullptr) return failure;
        Result<TlsContext::Handshaken> tls =
            ctx->Handshake(std::move(conn), proxy->host, handshake_by());
        if (!tls.ok()) return Error("proxyconnect tcp: " + tls.error().text());
        conn = std::move(tls->conn);
      }
      if (proxy->scheme == "socks5h") {
        Result<void> opened =
            OpenSocks5Tunnel(*conn, target.host, target.port, proxy->credentials, connect_by);
        if (!opened.ok()) return opened.error();
      } else if (tunnel_needed) {
        Result<void> opened =
            OpenConnectTunnel(*conn, target.host, target.port, proxy->credentials, connect_by);
        if (!opened.ok()) return opened.error();
      }
    } else {
      Result<std::unique_ptr<Conn>> dialled = DialTcp(target.host, target.port, dial);
      if (!dialled.ok()) return dialled.error();
      conn = std::move(*dialled);
    }
    auto made = std::make_unique<Connection>();
    made->key = key;
    if (target.scheme == "https") {
      Error failure("");
      TlsContext* ctx = Context(false, &failure);
      if (ctx == nullptr) return failure;
      // The override changes the name used in the handshake, not the address dialled or the host
      // given to the tunnel.
      std::string name = options_.tls && !options_.tls->server_name.empty()
                             ? options_.tls->server_name
                             : target.host;
      Result<TlsContext::Handshaken> tls = ctx->Handshake(std::move(conn), name, handshake_by());
      if (!tls.ok()) return tls.error();
      // Anything other than "h2", including no protocol chosen at all, falls through to HTTP/1.1.
      if (tls->alpn == "h2") {
        H2Health health;
        // When unset, H2Health keeps its own default for read_idle.
        if (options_.health_read_idle) health.read_idle = *options_.health_read_idle;
        health.ping_timeout = options_.health_ping_timeout;
        Result<std::unique_ptr<H2Connection>> h2 =
            H2Connection::Start(std::move(tls->conn), health, RealMonotonicClock());
        if (!h2.ok()) return h2.error();
        made->h2 = std::move(*h2);
        return made;
      }
      conn = std::move(tls->conn);
    }
    made->h1 = std::make_unique<H1Connection>(std::move(conn), RealMonotonicClock());
    return made;
  }

  const TransportOptions options_;
  const std::shared_ptr<ClientCertificateSource> certs_;
  const std::shared_ptr<std::atomic<bool>> close_requested_;
  std::mutex mu_;
  std::unique_ptr<TlsContext> server_tls_, proxy_tls_;  // made on first use
  // Null when no connection is kept. Declared after the TLS contexts, so it is destroyed before
  // them.
  std::unique_ptr<Connection> kept_;                    // guarded by mu_
};

}  // namespace

Transport NewTransport(TransportOptions options,
                       std::shared_ptr<ClientCertificateSource> client_certificate) {
  auto close_requested = std::make_shared<std::atomic<bool>>(false);
  Transport transport;
  transport.round_tripper = std::make_unique<HttpTransport>(
      std::move(options), std::move(client_certificate), close_requested);
  // Captures the shared flag and not the transport, which is why it can outlive it. It merely
  // records the wish; the next RoundTrip acts on it.
  transport.close_all = [close_requested] { close_requested->store(true); };
  return transport;
}

}  // namespace pr::http
