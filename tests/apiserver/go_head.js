'use strict';
// Writes an answer's head as a Go server does. On HTTP/1.1 node adds "Connection: keep-alive"
// and "Keep-Alive" fields of its own, which Go never sends, so they are left out (a Connection
// field that the answer sets itself stays); the connection still stays open for the next
// request wherever the request allows it, as with Go. Node 20 does that itself; node 18 closes
// every connection whose Connection field was left out, so there the keep-alive decision is put
// back once the head is stored.

// ctx: the request's context ({res, h2}); status and headers as for res.writeHead.
function writeGoHead(ctx, status, headers) {
  const {res} = ctx;
  const own = !ctx.h2 && !res.hasHeader('Connection') &&
              !Object.keys(headers || {}).some((n) => n.toLowerCase() === 'connection');
  const keepAlive = res.shouldKeepAlive;  // what the request allows (HTTP/1.1, no "close")
  if (own) res.removeHeader('Connection');
  res.writeHead(status, headers);
  if (own) {
    res.shouldKeepAlive = keepAlive;
    res._last = !keepAlive;  // node's own flag: close the connection after this answer
  }
}

module.exports = {writeGoHead};
