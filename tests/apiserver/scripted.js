'use strict';
// Scripted answers: a test queues them on the server and each request takes the next one
// instead of the normal handling. They can give any status, headers and body, compress the
// body (validly or not), reset the connection at a chosen point, stall, delay, or write raw
// bytes to an HTTP/1.1 socket, or send a body that never ends.

const http2 = require('node:http2');
const zlib = require('node:zlib');

const {goJson} = require('./encode');
const {writeGoHead} = require('./go_head');

function bodyOf(answer) {
  const b = answer.body;
  if (b === undefined || b === null) return {data: null, type: undefined};
  if (Buffer.isBuffer(b)) return {data: b, type: 'text/plain; charset=utf-8'};
  if (typeof b === 'string') return {data: Buffer.from(b), type: 'text/plain; charset=utf-8'};
  return {data: Buffer.from(goJson(b)), type: 'application/json'};
}

// Resets the connection with a TCP RST (the client sees "connection reset by peer"), or only
// closes it with answer.graceful. On HTTP/2 only the stream is reset (RST_STREAM
// INTERNAL_ERROR) unless answer.resetSession asks for the whole connection.
function reset(ctx, answer) {
  if (ctx.h2 && answer.refuse === 'goaway') {
    // A GOAWAY whose last stream id lies below this stream: the request was not processed.
    ctx.req.stream.session.goaway(http2.constants.NGHTTP2_NO_ERROR, 0);
    ctx.req.stream.close(http2.constants.NGHTTP2_REFUSED_STREAM);
    return;
  }
  if (ctx.h2 && !answer.resetSession) {
    ctx.req.stream.close(answer.refuse === 'stream' ? http2.constants.NGHTTP2_REFUSED_STREAM
                                                    : http2.constants.NGHTTP2_INTERNAL_ERROR);
    return;
  }
  // A TLS socket's _parent is the TCP socket under it.
  const tcp = ctx.socket._parent || ctx.socket;
  if (!answer.graceful && typeof tcp.resetAndDestroy === 'function') tcp.resetAndDestroy();
  else if (ctx.h2) ctx.req.stream.session.destroy();
  else ctx.socket.destroy();
}

// The fewest bytes that HTTP/2 header compression (HPACK) can make of these fields: each
// distinct field once (a repetition can be a one-byte index), at the shortest Huffman code of
// 5 bits per byte. A head above the server's send limit by this count cannot be sent: node 20
// then resets the stream with FRAME_SIZE_ERROR itself, node 18 drops the whole connection, so
// runScripted sends that reset on its own.
function headBlockFloor(headers) {
  const fields = new Set();
  for (const [name, value] of headers) {
    for (const v of Array.isArray(value) ? value : [value]) fields.add(`${name}:${v}`);
  }
  let bytes = 0;
  for (const f of fields) bytes += Math.ceil(((f.length - 1) * 5) / 8);
  return bytes;
}

// Writes `chunk` to `out` again and again, as fast as the peer reads, until either side closes
// (or 4 GiB have gone, so a client that never stops cannot keep the server busy for ever).
function pumpForever(out, chunk) {
  let sent = 0;
  const pump = () => {
    while (!out.destroyed && !out.writableEnded && sent < 4 * 1024 ** 3) {
      sent += chunk.length;
      if (!out.write(chunk)) return out.once('drain', pump);
    }
  };
  out.on('error', () => {});
  pump();
}

// A 201 whose body never ends: `endless` 'close' (HTTP/1.1 without length, to the close of the
// connection), 'chunked' (HTTP/1.1 chunks) or true (HTTP/2 DATA frames).
function runEndless(ctx, answer) {
  const chunk = Buffer.alloc(64 * 1024, 'x');
  const status = answer.status || 201;
  ctx.entry.status = status;
  if (!ctx.h2 && answer.endless === 'close') {
    ctx.socket.write(`HTTP/1.1 ${status} Created\r\nContent-Type: application/json\r\n\r\n`);
    pumpForever(ctx.socket, chunk);
    return;
  }
  writeGoHead(ctx, status, {'Content-Type': 'application/json'});
  pumpForever(ctx.res, chunk);
}

function runScripted(ctx, answer, normal) {
  const {server} = ctx;
  if (answer.delayMs) {
    const rest = {...answer};
    delete rest.delayMs;
    server.later(answer.delayMs, () => {
      if (!server.closed) runScripted(ctx, rest, normal);
    });
    return;
  }
  if (answer.stall) return;  // kept open until the server closes
  if (answer.endless) {
    runEndless(ctx, answer);
    return;
  }
  if (answer.raw !== undefined) {
    if (ctx.h2) throw new Error('raw answers need HTTP/1.1');
    ctx.entry.status = 'raw';
    ctx.socket.write(answer.raw, () => {
      if (!answer.keepOpen) ctx.socket.destroySoon ? ctx.socket.destroySoon() : ctx.socket.end();
    });
    return;
  }
  if (answer.reset === 'before') {
    ctx.entry.status = 'reset';
    reset(ctx, answer);
    return;
  }
  if (answer.status === undefined) {
    normal();
    return;
  }

  const {res} = ctx;
  let {data, type} = bodyOf(answer);
  if (answer.gzip === true && data) data = zlib.gzipSync(data);
  if (answer.gzip === 'invalid') data = Buffer.from(data || 'this is not gzip data');
  const headers = [];
  const contentType = answer.contentType !== undefined ? answer.contentType : type;
  if (contentType !== null && contentType !== undefined) headers.push(['Content-Type', contentType]);
  if (answer.gzip) headers.push(['Content-Encoding', 'gzip']);
  // The full length is announced also when the body is cut by a reset: the client then knows
  // that the body is incomplete. `chunked: true` sends no length (HTTP/1.1 chunked encoding).
  if (data && !answer.chunked) headers.push(['Content-Length', String(data.length)]);
  for (const [name, value] of Object.entries(answer.headers || {})) {
    headers.push([name, value]);
  }
  if (ctx.h2 && headBlockFloor(headers) > server.sendHeaderLimit) {
    ctx.entry.status = 'reset';
    ctx.req.stream.close(http2.constants.NGHTTP2_FRAME_SIZE_ERROR);
    return;
  }
  ctx.entry.status = answer.status;
  for (const [name, value] of headers) {
    // Later entries of the same name (the test's own headers) replace the defaults.
    res.setHeader(name, Array.isArray(value) ? value.map(String) : String(value));
  }
  if (answer.reset === 'headers') {
    writeGoHead(ctx, answer.status);
    res.flushHeaders();
    server.later(20, () => reset(ctx, answer));
    return;
  }
  if (answer.reset === 'middle') {
    writeGoHead(ctx, answer.status);
    const half = data ? data.subarray(0, Math.max(1, Math.floor(data.length / 2))) : Buffer.from('{');
    res.write(half, () => server.later(20, () => reset(ctx, answer)));
    return;
  }
  writeGoHead(ctx, answer.status);
  res.end(data || undefined);
}

module.exports = {runScripted};
