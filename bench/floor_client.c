// The floor of the whole run: the least a client on the same OpenSSL and nghttp2 can do for the
// create call. It makes the TLS connection with publish-route's settings (TLS 1.2 or later, no
// session cache or tickets, the peer verified against one CA file and checked for the address
// or name, ALPN "h2" then "http/1.1"), sends publish-route's HTTP/2 settings and window, one
// POST with the headers given, reads the answer and exits: 0 on status 201, 1 otherwise, 2 on
// wrong arguments. It reads no configuration of its own, logs nothing, frees nothing.
//
//   cc -O2 bench/floor_client.c $(pkg-config --cflags --libs openssl libnghttp2) -o floor_client
//   floor_client HOST PORT CA_FILE BODY_FILE PATH [HEADER_NAME HEADER_VALUE]...
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nghttp2/nghttp2.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

struct exchange {
  SSL* ssl;
  const char* body;
  size_t body_size;
  size_t body_sent;
  int status;
  int closed;
};

static ssize_t send_cb(nghttp2_session* s, const uint8_t* data, size_t n, int flags, void* user) {
  (void)s, (void)flags;
  int w = SSL_write(((struct exchange*)user)->ssl, data, (int)n);
  return w > 0 ? w : NGHTTP2_ERR_CALLBACK_FAILURE;
}

static ssize_t body_cb(nghttp2_session* s, int32_t stream, uint8_t* buf, size_t n,
                       uint32_t* flags, nghttp2_data_source* source, void* user) {
  (void)s, (void)stream, (void)source;
  struct exchange* x = user;
  size_t left = x->body_size - x->body_sent;
  if (n > left) n = left;
  memcpy(buf, x->body + x->body_sent, n);
  x->body_sent += n;
  if (x->body_sent == x->body_size) *flags |= NGHTTP2_DATA_FLAG_EOF;
  return (ssize_t)n;
}

static int header_cb(nghttp2_session* s, const nghttp2_frame* frame, const uint8_t* name,
                     size_t name_len, const uint8_t* value, size_t value_len, uint8_t flags,
                     void* user) {
  (void)s, (void)frame, (void)flags, (void)value_len;
  if (name_len == 7 && memcmp(name, ":status", 7) == 0) {
    ((struct exchange*)user)->status = atoi((const char*)value);
  }
  return 0;
}

static int close_cb(nghttp2_session* s, int32_t stream, uint32_t code, void* user) {
  (void)s, (void)stream, (void)code;
  ((struct exchange*)user)->closed = 1;
  return 0;
}

static char* read_file(const char* path, size_t* size) {
  FILE* f = fopen(path, "rb");
  if (f == NULL) return NULL;
  static char buf[1 << 16];
  *size = fread(buf, 1, sizeof buf, f);
  fclose(f);
  return buf;
}

int main(int argc, char** argv) {
  if (argc < 6 || argc % 2 != 0) return 2;
  const char* host = argv[1];
  struct exchange x = {0};
  x.body = read_file(argv[4], &x.body_size);
  if (x.body == NULL) return 2;

  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in addr = {.sin_family = AF_INET, .sin_port = htons((uint16_t)atoi(argv[2]))};
  if (inet_pton(AF_INET, host, &addr.sin_addr) != 1) return 2;
  if (connect(fd, (struct sockaddr*)&addr, sizeof addr) != 0) return 1;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, NULL);
  if (SSL_CTX_load_verify_locations(ctx, argv[3], NULL) != 1) return 2;
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  X509_VERIFY_PARAM_set1_ip_asc(param, host);
  static const unsigned char alpn[] = "\x02h2\x08http/1.1";
  SSL_set_alpn_protos(ssl, alpn, sizeof alpn - 1);
  if (SSL_connect(ssl) != 1) return 1;
  x.ssl = ssl;

  nghttp2_session_callbacks* callbacks;
  nghttp2_session_callbacks_new(&callbacks);
  nghttp2_session_callbacks_set_send_callback(callbacks, send_cb);
  nghttp2_session_callbacks_set_on_header_callback(callbacks, header_cb);
  nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, close_cb);
  nghttp2_session* session;
  nghttp2_session_client_new(&session, callbacks, &x);
  nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_ENABLE_PUSH, 0},
                                       {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 4 << 20},
                                       {NGHTTP2_SETTINGS_MAX_FRAME_SIZE, 128 << 10}};
  nghttp2_submit_settings(session, NGHTTP2_FLAG_NONE, settings, 3);
  nghttp2_session_set_local_window_size(session, NGHTTP2_FLAG_NONE, 0, 16 << 20);

  char authority[300];
  snprintf(authority, sizeof authority, "%s:%s", host, argv[2]);
  char length[32];
  snprintf(length, sizeof length, "%zu", x.body_size);
  nghttp2_nv nva[64];
  size_t n = 0;
#define FIELD(name, value) \
  nva[n++] = (nghttp2_nv){(uint8_t*)(name), (uint8_t*)(value), strlen(name), strlen(value), 0}
  FIELD(":method", "POST");
  FIELD(":path", argv[5]);
  FIELD(":scheme", "https");
  FIELD(":authority", authority);
  for (int i = 6; i + 1 < argc && n < 63; i += 2) FIELD(argv[i], argv[i + 1]);
  FIELD("content-length", length);
  nghttp2_data_provider provider = {.read_callback = body_cb};
  if (nghttp2_submit_request(session, NULL, nva, n, &provider, NULL) < 0) return 1;

  uint8_t buf[1 << 14];
  while (!x.closed) {
    if (nghttp2_session_send(session) != 0) return 1;
    int r = SSL_read(ssl, buf, sizeof buf);
    if (r <= 0) return 1;
    if (nghttp2_session_mem_recv(session, buf, (size_t)r) < 0) return 1;
  }
  return x.status == 201 ? 0 : 1;
}
