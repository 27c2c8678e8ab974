// The only file that includes nghttp2. nghttp2 does the framing; this file moves bytes between
// it and the connection, and keeps the one exchange's state and the health timers.
#include "http/h2_connection.h"

#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <cstring>

#include "base/strings.h"
#include "http/size_limits.h"

namespace pr::http {
namespace {

constexpr int32_t kStreamWindow = 4 << 20;
constexpr int32_t kConnectionWindow = 16 << 20;
// nghttp2 accepts a header block of at most nine CONTINUATION frames after its HEADERS frame;
// frames of 128 KiB let that hold more than the 1 MiB cap, so the cap is what a large head
// meets, with its own text.
constexpr int32_t kMaxFrameSize = 128 << 10;

bool IsConnectionSpecific(std::string_view lower) {
  return lower == "connection" || lower == "keep-alive" || lower == "proxy-connection" ||
         lower == "transfer-encoding" || lower == "upgrade" || lower == "host" || lower == "te";
}

}  // namespace

struct H2Connection::Session {
  explicit Session(MonotonicClock& clock) : clock(clock) {}
  std::unique_ptr<Conn> conn;
  MonotonicClock& clock;
  H2Health health;
  nghttp2_session* ng = nullptr;
  std::optional<Error> dead;  // why the connection can no longer be used
  bool goaway = false;
  SteadyTime last_input;
  std::optional<SteadyTime> ping_sent;

  // The exchange in flight.
  int32_t stream = -1;
  const AnswerSink* sink = nullptr;
  std::shared_ptr<const std::string> body;
  size_t body_sent = 0;
  int status = 0;
  HttpHeaders headers;
  size_t head_bytes = 0;
  bool head_seen = false;
  bool stopped = false;  // the caller has what it wants; the stream was cancelled
  bool closed = false;
  uint32_t close_code = 0;
  std::optional<Error> failure;  // our own reason to end the stream (limits, the sink)

  ~Session() { nghttp2_session_del(ng); }

  void Cancel(Error why) {
    if (!failure) failure = std::move(why);
    nghttp2_submit_rst_stream(ng, NGHTTP2_FLAG_NONE, stream, NGHTTP2_CANCEL);
  }

  // Sends everything nghttp2 has queued. False when the connection failed.
  bool Flush(SteadyTime deadline, bool lost_on_timeout) {
    std::string out;
    for (;;) {
      const uint8_t* data = nullptr;
      ssize_t n = nghttp2_session_mem_send(ng, &data);
      if (n < 0) {
        dead = Error(std::string("http2: ") + nghttp2_strerror(static_cast<int>(n)));
        return false;
      }
      if (n == 0) break;
      out.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
    }
    if (out.empty()) return true;
    IoResult w = conn->Write(out, deadline);
    if (w.kind == IoResult::kDone) return true;
    if (w.kind == IoResult::kTimeout) {
      dead = Error(lost_on_timeout ? "http2: client connection lost" : "i/o timeout");
    } else {
      dead = Error(w.error);
    }
    return false;
  }

  // Reads and processes what has arrived, without waiting. False when the connection ended.
  bool Drain() {
    char buf[16384];
    for (;;) {
      IoResult r = conn->TryRead(buf, sizeof buf);
      if (r.kind == IoResult::kWouldBlock) return true;
      if (r.kind == IoResult::kEof) {
        dead = Error(head_seen ? "unexpected EOF" : "EOF");
        return false;
      }
      if (r.kind == IoResult::kError) {
        dead = Error(r.error);
        return false;
      }
      last_input = clock.MonotonicNow();
      ssize_t used = nghttp2_session_mem_recv(ng, reinterpret_cast<const uint8_t*>(buf), r.size);
      if (used < 0) {
        dead = Error(std::string("http2: ") + nghttp2_strerror(static_cast<int>(used)));
        return false;
      }
    }
  }

  static Session* Of(void* user) { return static_cast<Session*>(user); }

  static int OnBeginHeaders(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    Session* s = Of(user);
    if (frame->hd.stream_id == s->stream && !s->head_seen) {
      s->status = 0;
      s->headers = HttpHeaders();
    }
    return 0;
  }

  static int OnHeader(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name,
                      size_t namelen, const uint8_t* value, size_t valuelen, uint8_t, void* user) {
    Session* s = Of(user);
    if (frame->hd.stream_id != s->stream) return 0;
    // Counted as HTTP/2 counts a header list's size: name, value and 32 bytes for each field,
    // over the interim heads, the final head and the trailers.
    s->head_bytes += namelen + valuelen + 32;
    if (s->head_bytes > kDefaultMaxHeaderBytes) {
      s->Cancel(HeadersTooLarge(kDefaultMaxHeaderBytes));
      return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
    }
    if (s->head_seen) return 0;  // trailers are dropped
    std::string n(reinterpret_cast<const char*>(name), namelen);
    std::string v(reinterpret_cast<const char*>(value), valuelen);
    if (n == ":status") {
      s->status = std::atoi(v.c_str());
    } else if (!n.starts_with(":")) {
      s->headers.Add(std::move(n), std::move(v));
    }
    return 0;
  }

  static int OnFrameRecv(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    Session* s = Of(user);
    switch (frame->hd.type) {
      case NGHTTP2_PING:
        if (frame->hd.flags & NGHTTP2_FLAG_ACK) s->ping_sent.reset();
        break;
      case NGHTTP2_GOAWAY:
        s->goaway = true;
        break;
      case NGHTTP2_HEADERS:
        if (frame->hd.stream_id != s->stream || s->head_seen || s->failure) break;
        if (s->status >= 100 && s->status < 200) break;  // interim: the final head follows
        s->head_seen = true;
        if (Result<void> taken = s->sink->head(s->status, s->headers); !taken.ok()) {
          s->Cancel(taken.error());
        }
        break;
      default:
        break;
    }
    return 0;
  }

  static int OnData(nghttp2_session*, uint8_t, int32_t stream, const uint8_t* data, size_t len,
                    void* user) {
    Session* s = Of(user);
    if (stream != s->stream || !s->head_seen || s->stopped || s->failure) return 0;
    Result<bool> more = s->sink->body(std::string_view(reinterpret_cast<const char*>(data), len));
    if (!more.ok()) {
      s->Cancel(more.error());
    } else if (!*more) {
      s->stopped = true;
      nghttp2_submit_rst_stream(s->ng, NGHTTP2_FLAG_NONE, stream, NGHTTP2_CANCEL);
    }
    return 0;
  }

  static int OnStreamClose(nghttp2_session*, int32_t stream, uint32_t code, void* user) {
    Session* s = Of(user);
    if (stream == s->stream) {
      s->closed = true;
      s->close_code = code;
    }
    return 0;
  }

  static ssize_t ReadBody(nghttp2_session*, int32_t, uint8_t* buf, size_t length, uint32_t* flags,
                          nghttp2_data_source*, void* user) {
    Session* s = Of(user);
    size_t left = s->body ? s->body->size() - s->body_sent : 0;
    size_t n = std::min(left, length);
    if (n > 0) std::memcpy(buf, s->body->data() + s->body_sent, n);
    s->body_sent += n;
    if (s->body_sent == (s->body ? s->body->size() : 0)) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(n);
  }
};

H2Connection::~H2Connection() = default;

Result<std::unique_ptr<H2Connection>> H2Connection::Start(std::unique_ptr<Conn> conn,
                                                          H2Health health, MonotonicClock& clock) {
  std::unique_ptr<H2Connection> made(new H2Connection);
  made->s_ = std::make_unique<Session>(clock);
  Session& s = *made->s_;
  s.conn = std::move(conn);
  s.health = health;
  nghttp2_session_callbacks* cb = nullptr;
  if (nghttp2_session_callbacks_new(&cb) != 0) return Error("http2: out of memory");
  nghttp2_session_callbacks_set_on_begin_headers_callback(cb, Session::OnBeginHeaders);
  nghttp2_session_callbacks_set_on_header_callback(cb, Session::OnHeader);
  nghttp2_session_callbacks_set_on_frame_recv_callback(cb, Session::OnFrameRecv);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cb, Session::OnData);
  nghttp2_session_callbacks_set_on_stream_close_callback(cb, Session::OnStreamClose);
  int rc = nghttp2_session_client_new(&s.ng, cb, &s);
  nghttp2_session_callbacks_del(cb);
  if (rc != 0) return Error(std::string("http2: ") + nghttp2_strerror(rc));
  nghttp2_settings_entry settings[] = {
      {NGHTTP2_SETTINGS_ENABLE_PUSH, 0},
      {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, kStreamWindow},
      {NGHTTP2_SETTINGS_MAX_FRAME_SIZE, kMaxFrameSize},
  };
  nghttp2_submit_settings(s.ng, NGHTTP2_FLAG_NONE, settings, 3);
  nghttp2_session_set_local_window_size(s.ng, NGHTTP2_FLAG_NONE, 0, kConnectionWindow);
  return made;
}

bool H2Connection::Reusable() {
  Session& s = *s_;
  if (s.dead || s.goaway) return false;
  if (!s.Drain()) return false;
  return !s.goaway && nghttp2_session_check_request_allowed(s.ng) != 0;
}

ExchangeEnd H2Connection::RoundTrip(const OutgoingRequest& request, const AnswerSink& sink,
                                    const ExchangeTimes& times) {
  Session& s = *s_;
  s.sink = &sink;
  s.body = request.body;
  s.body_sent = 0;
  s.status = 0;
  s.headers = HttpHeaders();
  s.head_bytes = 0;
  s.head_seen = s.stopped = s.closed = false;
  s.close_code = 0;
  s.failure.reset();

  std::vector<std::pair<std::string, std::string>> fields = {
      {":method", request.method},
      {":path", request.target},
      {":scheme", request.scheme},
      {":authority", request.authority},
  };
  if (request.accept_gzip) fields.emplace_back("accept-encoding", "gzip");
  for (const HttpHeader& h : request.headers.all()) {
    std::string name = LowerAscii(h.name);
    if (!IsConnectionSpecific(name) && name != "content-length") {
      fields.emplace_back(std::move(name), h.value);
    }
  }
  if (request.body_size) fields.emplace_back("content-length", std::to_string(*request.body_size));
  std::vector<nghttp2_nv> nva;
  for (auto& [name, value] : fields) {
    nva.push_back({reinterpret_cast<uint8_t*>(name.data()),
                   reinterpret_cast<uint8_t*>(value.data()), name.size(), value.size(),
                   NGHTTP2_NV_FLAG_NONE});
  }
  nghttp2_data_provider provider{};
  provider.read_callback = Session::ReadBody;
  bool has_body = request.body && !request.body->empty();
  s.stream = nghttp2_submit_request(s.ng, nullptr, nva.data(), nva.size(),
                                    has_body ? &provider : nullptr, nullptr);
  ExchangeEnd end;
  if (s.stream < 0) {
    end.kind = ExchangeEnd::kFailed;
    end.error = Error(std::string("http2: ") + nghttp2_strerror(s.stream));
    return end;
  }

  bool timed_out = false;
  s.last_input = s.clock.MonotonicNow();
  s.ping_sent.reset();
  while (!s.closed && !s.dead) {
    SteadyTime now = s.clock.MonotonicNow();
    SteadyTime write_by = times.deadline;
    if (s.health.read_idle) {
      write_by = std::min(write_by, now + *s.health.read_idle + s.health.ping_timeout);
    }
    if (!s.Flush(write_by, s.health.read_idle.has_value())) break;
    if (s.closed) break;
    SteadyTime wake = times.deadline;
    if (s.health.read_idle) {
      wake = std::min(wake, s.ping_sent ? *s.ping_sent + s.health.ping_timeout
                                        : s.last_input + *s.health.read_idle);
    }
    if (s.conn->WaitReadable(wake)) {
      s.Drain();
      continue;
    }
    now = s.clock.MonotonicNow();
    if (now >= times.deadline) {
      timed_out = true;
      break;
    }
    if (s.ping_sent && now >= *s.ping_sent + s.health.ping_timeout) {
      s.dead = Error("http2: client connection lost");
    } else if (!s.ping_sent && s.health.read_idle && now >= s.last_input + *s.health.read_idle) {
      uint8_t opaque[8] = {'p', 'r', 'h', 'e', 'a', 'l', 't', 'h'};
      nghttp2_submit_ping(s.ng, NGHTTP2_FLAG_NONE, opaque);
      s.ping_sent = now;
    }
  }
  // Best effort: tell the server what was decided (a cancelled stream, a GOAWAY).
  if (!s.dead) s.Flush(s.clock.MonotonicNow() + std::chrono::seconds(1), false);

  end.head_seen = s.head_seen;
  if (s.failure) {
    end.kind = ExchangeEnd::kFailed;
    end.error = s.failure;
  } else if (s.closed && s.stopped) {
    end.kind = ExchangeEnd::kComplete;
  } else if (s.closed && s.close_code == NGHTTP2_NO_ERROR && s.head_seen) {
    end.kind = ExchangeEnd::kComplete;
  } else if (s.closed) {
    bool refused = s.close_code == NGHTTP2_REFUSED_STREAM && !s.head_seen;
    end.kind = refused ? ExchangeEnd::kRefused : ExchangeEnd::kFailed;
    end.stream_error = s.head_seen;
    end.error = Error("HTTP/2 stream " + std::to_string(s.stream) +
                      " was not closed cleanly: " + nghttp2_http2_strerror(s.close_code) +
                      " (err " + std::to_string(s.close_code) + ")");
  } else {
    end.kind = ExchangeEnd::kFailed;
    if (timed_out) {
      end.error = Error(ExchangeTimeoutText(s.head_seen));
      s.dead = end.error;
    } else {
      end.error = s.dead;
    }
  }
  if (!s.closed && !s.dead) s.dead = Error("http2: stream abandoned");
  return end;
}

}  // namespace pr::http
