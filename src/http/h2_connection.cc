// The only file that includes nghttp2. nghttp2 does the framing; this file moves bytes between
// it and the connection, and keeps the one exchange's state and the health timers.
#include "http/h2_connection.h"

#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "base/strings.h"
#include "http/size_limits.h"

namespace pr::http {
namespace {

// How much the server may send before it needs a WINDOW_UPDATE: 4 MiB on a stream, 16 MiB on the
// whole connection. nghttp2 queues the updates as data is consumed.
constexpr int32_t kStreamWindow = 4 << 20;
constexpr int32_t kConnectionWindow = 16 << 20;
// nghttp2 accepts a header block of at most nine CONTINUATION frames after its HEADERS frame;
// frames of 128 KiB let that hold more than the 1 MiB cap, so the cap is what a large head
// meets, with its own text.
constexpr int32_t kMaxFrameSize = 128 << 10;

// Fields that must not be copied into an HTTP/2 request. `host` is among them because :authority
// carries it. The comparison is exact, so the name must already be in lower case.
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
  bool write_broken = false;  // a write failed: nothing more can go out
  bool goaway = false;
  SteadyTime last_input;
  std::optional<SteadyTime> ping_sent;
  std::set<int32_t> open_streams;  // streams whose HEADERS went out, not closed yet
  std::string unsent;              // frames of our own that nghttp2 would not send

  // The exchange in flight.
  int32_t stream = -1;
  const AnswerSink* sink = nullptr;
  std::shared_ptr<const std::string> body;
  size_t body_sent = 0;
  bool request_sent = false;  // its HEADERS went out
  int status = 0;
  HttpHeaders headers;
  size_t head_bytes = 0;
  bool head_seen = false;
  bool complete = false;  // the server ended the stream after the final head
  bool stopped = false;   // the caller has what it wants; the stream was cancelled
  bool closed = false;
  uint32_t close_code = 0;
  std::optional<Error> failure;  // our own reason to end the stream (limits, the sink)

  // Does nothing on null, which is what `ng` is when Start fails early.
  ~Session() { nghttp2_session_del(ng); }

  // The first reason wins, so a later error cannot hide it. The reset is only queued here; the
  // next Flush sends it, and nghttp2 then reports the stream as closed.
  void Cancel(Error why) {
    if (!failure) failure = std::move(why);
    nghttp2_submit_rst_stream(ng, NGHTTP2_FLAG_NONE, stream, NGHTTP2_CANCEL);
  }

  // Sends everything nghttp2 has queued. False when the connection failed.
  bool Flush(SteadyTime deadline, bool lost_on_timeout) {
    if (write_broken) return false;
    std::string out;
    for (;;) {
      const uint8_t* data = nullptr;
      ssize_t n = nghttp2_session_mem_send(ng, &data);
      if (n < 0) {
        Die(Error(std::string("http2: ") + nghttp2_strerror(static_cast<int>(n))));
        write_broken = true;
        return false;
      }
      if (n == 0) break;
      out.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
    }
    out += unsent;
    unsent.clear();
    if (out.empty()) return true;
    IoResult w = conn->Write(out, deadline);
    if (w.kind == IoResult::kDone) return true;
    write_broken = true;
    if (w.kind == IoResult::kTimeout) {
      Die(Error(lost_on_timeout ? "http2: client connection lost" : "i/o timeout"));
    } else {
      Die(Error(w.error));
    }
    return false;
  }

  // The first reason the connection ended is the one told.
  void Die(Error why) {
    if (!dead) dead = std::move(why);
  }

  // Whether nghttp2 is done with the connection: after a connection error (its GOAWAY sent), or
  // after a GOAWAY once no stream is left. It then discards whatever still comes.
  bool Ended() const {
    return nghttp2_session_want_read(ng) == 0 && nghttp2_session_want_write(ng) == 0;
  }

  // Reads and processes one piece of what has arrived, without waiting; false when there was
  // nothing. Only input the session still reads counts as a sign of life.
  bool ReadOnce() {
    char buf[16384];
    IoResult r = conn->TryRead(buf, sizeof buf);
    switch (r.kind) {
      case IoResult::kWouldBlock:
      case IoResult::kTimeout:  // not given by TryRead
        return false;
      case IoResult::kEof:
        Die(Error(head_seen ? "unexpected EOF" : "EOF"));
        return true;
      case IoResult::kError:
        Die(Error(r.error));
        return true;
      case IoResult::kDone:
        break;
    }
    if (nghttp2_session_want_read(ng) == 0) return true;
    last_input = clock.MonotonicNow();
    ssize_t used = nghttp2_session_mem_recv(ng, reinterpret_cast<const uint8_t*>(buf), r.size);
    if (used < 0) Die(Error(std::string("http2: ") + nghttp2_strerror(static_cast<int>(used))));
    return true;
  }

  // Whether a request could go out now: the server's limit on concurrent streams leaves room.
  bool StreamFree() const {
    return open_streams.size() <
           nghttp2_session_get_remote_settings(ng, NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS);
  }

  static Session* Of(void* user) { return static_cast<Session*>(user); }

  // Each interim head starts afresh, so its fields do not leak into the final one. Once the final
  // head is in, trailers must not wipe it.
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
    // A field ":status: 200" counts 7 + 3 + 32 = 42 bytes, and a sum equal to the cap still
    // passes. Cancel records the reason first; the return value then makes nghttp2 give up this
    // stream but keep the session.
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
        if (frame->hd.stream_id != s->stream || s->failure) break;
        if (!s->head_seen) {
          if (s->status >= 100 && s->status < 200) break;  // interim: the final head follows
          s->head_seen = true;
          if (Result<void> taken = s->sink->head(s->status, s->headers); !taken.ok()) {
            s->Cancel(taken.error());
            break;
          }
        }
        s->complete = s->complete || (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0;
        break;
      case NGHTTP2_DATA:
        if (frame->hd.stream_id == s->stream && s->head_seen &&
            (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0) {
          s->complete = true;
        }
        break;
      default:
        break;
    }
    return 0;
  }

  // nghttp2 drops the acknowledgement of a SETTINGS frame that came in the same read as what
  // ended the session (a GOAWAY after the last stream); RFC 9113 6.5.3 still wants it sent.
  static int OnFrameNotSend(nghttp2_session*, const nghttp2_frame* frame, int, void* user) {
    if (frame->hd.type == NGHTTP2_SETTINGS && (frame->hd.flags & NGHTTP2_FLAG_ACK) != 0) {
      Of(user)->unsent += std::string_view("\0\0\0\x04\x01\0\0\0\0", 9);
    }
    return 0;
  }

  static int OnFrameSend(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    Session* s = Of(user);
    if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST) {
      s->open_streams.insert(frame->hd.stream_id);
      if (frame->hd.stream_id == s->stream) s->request_sent = true;
    }
    // nghttp2 found the server at fault and ends the connection with this GOAWAY.
    if (frame->hd.type == NGHTTP2_GOAWAY && frame->goaway.error_code != NGHTTP2_NO_ERROR) {
      uint32_t code = frame->goaway.error_code;
      std::string text = "http2: connection error: " + std::string(nghttp2_http2_strerror(code)) +
                         " (err " + std::to_string(code) + ")";
      if (frame->goaway.opaque_data_len > 0) {
        text += ": " + std::string(reinterpret_cast<const char*>(frame->goaway.opaque_data),
                                   frame->goaway.opaque_data_len);
      }
      s->Die(Error(text));
    }
    return 0;
  }

  static int OnData(nghttp2_session*, uint8_t, int32_t stream, const uint8_t* data, size_t len,
                    void* user) {
    Session* s = Of(user);
    // Data that was under way when the stream was cancelled still arrives, and must not reach the
    // sink.
    if (stream != s->stream || !s->head_seen || s->stopped || s->failure) return 0;
    // The view is valid only during this call. An error fails the exchange, false ends it early as
    // a success, and true asks for more.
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
    s->open_streams.erase(stream);
    if (stream == s->stream) {
      s->closed = true;
      s->close_code = code;
    }
    return 0;
  }

  static ssize_t ReadBody(nghttp2_session*, int32_t, uint8_t* buf, size_t length, uint32_t* flags,
                          nghttp2_data_source*, void* user) {
    // Copies the next part of the body. With 20000 bytes asked for 16384 at a time, the calls give
    // 16384 and then 3616.
    Session* s = Of(user);
    size_t left = s->body ? s->body->size() - s->body_sent : 0;
    size_t n = std::min(left, length);
    if (n > 0) std::memcpy(buf, s->body->data() + s->body_sent, n);
    s->body_sent += n;
    // Set together with the last bytes, so no further call is needed to end the stream.
    if (s->body_sent == (s->body ? s->body->size() : 0)) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(n);
  }

  // --- The steps of one exchange (RoundTrip) ---

  void BeginExchange(const OutgoingRequest& request, const AnswerSink& answer_sink) {
    sink = &answer_sink;
    body = request.body;
    body_sent = 0;
    request_sent = false;
    status = 0;
    headers = HttpHeaders();
    head_bytes = 0;
    head_seen = complete = stopped = closed = false;
    close_code = 0;
    failure.reset();
    last_input = clock.MonotonicNow();
    ping_sent.reset();
  }

  // Hands the request to nghttp2: its head now, its body as the server's window allows.
  Result<void> Submit(const OutgoingRequest& request) {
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
    if (request.body_size) {
      fields.emplace_back("content-length", std::to_string(*request.body_size));
    }
    std::vector<nghttp2_nv> nva;
    for (auto& [name, value] : fields) {
      nva.push_back({reinterpret_cast<uint8_t*>(name.data()),
                     reinterpret_cast<uint8_t*>(value.data()), name.size(), value.size(),
                     NGHTTP2_NV_FLAG_NONE});
    }
    nghttp2_data_provider provider{};
    provider.read_callback = ReadBody;
    bool has_body = request.body && !request.body->empty();
    stream = nghttp2_submit_request(ng, nullptr, nva.data(), nva.size(),
                                    has_body ? &provider : nullptr, nullptr);
    if (stream < 0) return Error(std::string("http2: ") + nghttp2_strerror(stream));
    return Ok();
  }

  enum class Stop { kOver, kDeadline, kNoFreeStream };

  // Moves bytes both ways until the exchange is over (or the connection), the deadline passes,
  // or the request cannot go out for want of a free stream; runs the health timers meanwhile.
  // Whatever came in is answered before more is read, so acknowledgements are never lost.
  Stop Run(SteadyTime deadline) {
    for (;;) {
      SteadyTime write_by = deadline;
      if (health.read_idle) {
        write_by =
            std::min(write_by, clock.MonotonicNow() + *health.read_idle + health.ping_timeout);
      }
      Flush(write_by, health.read_idle.has_value());
      if (closed || complete || dead || Ended()) return Stop::kOver;
      if (!request_sent && !StreamFree()) return Stop::kNoFreeStream;
      SteadyTime wake = deadline;
      if (health.read_idle) {
        wake = std::min(
            wake, ping_sent ? *ping_sent + health.ping_timeout : last_input + *health.read_idle);
      }
      if (conn->WaitReadable(wake)) {
        ReadOnce();
        continue;
      }
      SteadyTime now = clock.MonotonicNow();
      if (now >= deadline) return Stop::kDeadline;
      if (ping_sent && now >= *ping_sent + health.ping_timeout) {
        Die(Error("http2: client connection lost"));
      } else if (!ping_sent && health.read_idle && now >= last_input + *health.read_idle) {
        uint8_t opaque[8] = {'p', 'r', 'h', 'e', 'a', 'l', 't', 'h'};
        nghttp2_submit_ping(ng, NGHTTP2_FLAG_NONE, opaque);
        ping_sent = now;
      }
    }
  }

  // Tells the server what was decided, as far as the connection still takes it: a complete
  // answer whose request body is still unsent ends the stream (RFC 9113 8.1), and a reset,
  // GOAWAY or acknowledgement still queued goes out. A stream left open spoils the connection.
  void Settle() {
    if (complete && !closed) {
      nghttp2_submit_rst_stream(ng, NGHTTP2_FLAG_NONE, stream, NGHTTP2_NO_ERROR);
    }
    Flush(clock.MonotonicNow() + std::chrono::seconds(1), false);
    if (!closed) Die(Error("http2: stream abandoned"));
  }

  ExchangeEnd Outcome(Stop stop) const {
    ExchangeEnd end;
    end.kind = ExchangeEnd::kFailed;
    end.head_seen = head_seen;
    if (failure) {
      end.error = failure;
    } else if (complete || (closed && stopped)) {
      end.kind = ExchangeEnd::kComplete;
    } else if (closed) {
      // A reset after the head, whatever its code, leaves the body cut short.
      bool refused = close_code == NGHTTP2_REFUSED_STREAM && !head_seen;
      if (refused) end.kind = ExchangeEnd::kRefused;
      end.stream_error = head_seen;
      end.error = Error("HTTP/2 stream " + std::to_string(stream) +
                        " was not closed cleanly: " + nghttp2_http2_strerror(close_code) +
                        " (err " + std::to_string(close_code) + ")");
    } else if (stop == Stop::kNoFreeStream) {
      end.kind = ExchangeEnd::kRefused;
      end.error = Error("http2: no free stream on the connection (the server allows " +
                        std::to_string(nghttp2_session_get_remote_settings(
                            ng, NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS)) +
                        ")");
    } else if (stop == Stop::kDeadline) {
      end.error = Error(ExchangeTimeoutText(head_seen));
    } else {
      end.error = dead;
    }
    return end;
  }
};

// Defined here because destroying `s_` needs the full Session type, which the header only
// declares.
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
  nghttp2_session_callbacks_set_on_frame_send_callback(cb, Session::OnFrameSend);
  nghttp2_session_callbacks_set_on_frame_not_send_callback(cb, Session::OnFrameNotSend);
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
  while (!s.dead && !s.Ended() && s.ReadOnce()) {
  }
  // What came in may want an answer (a SETTINGS acknowledgement, a PING's).
  s.Flush(s.clock.MonotonicNow() + std::chrono::seconds(1), false);
  return !s.dead && !s.goaway && !s.Ended() && nghttp2_session_check_request_allowed(s.ng) != 0 &&
         s.StreamFree();
}

ExchangeEnd H2Connection::RoundTrip(const OutgoingRequest& request, const AnswerSink& sink,
                                    const ExchangeTimes& times) {
  Session& s = *s_;
  s.BeginExchange(request, sink);
  if (Result<void> submitted = s.Submit(request); !submitted.ok()) {
    ExchangeEnd end;
    end.kind = ExchangeEnd::kFailed;
    end.error = submitted.error();
    return end;
  }
  Session::Stop stop = s.Run(times.deadline);
  s.Settle();
  return s.Outcome(stop);
}

}  // namespace pr::http
