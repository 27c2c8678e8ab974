'use strict';
// What the test proxies share: they reach only loopback addresses (a host name is mapped
// through opts.hosts, "localhost" to 127.0.0.1, and never looked up, so no test can reach the
// machine's resolver through them), they track every socket so that close() ends them all, and
// they close by themselves after opts.maxSeconds (default 600).

const net = require('node:net');

class LoopbackRelay {
  constructor(opts = {}) {
    this.opts = opts;
    this.hosts = {localhost: '127.0.0.1', ...(opts.hosts || {})};
    this.connects = [];
    this.sockets = new Set();
    this.closed = false;
  }

  // The loopback address for `host` (a name, an address, or an IPv6 address in brackets), or
  // null.
  address(host) {
    const bare = host.replace(/^\[(.*)\]$/, '$1');
    const mapped = this.hosts[bare.toLowerCase()] || bare;
    const loopback = net.isIPv4(mapped) ? mapped.startsWith('127.') : mapped === '::1';
    return net.isIP(mapped) && loopback ? mapped : null;
  }

  track(socket) {
    this.sockets.add(socket);
    socket.on('close', () => this.sockets.delete(socket));
    socket.on('error', () => {});
  }

  // Called once this.server listens.
  startTimeLimit() {
    const maxSeconds = this.opts.maxSeconds !== undefined ? this.opts.maxSeconds : 600;
    this.limitTimer = setTimeout(() => this.close(), maxSeconds * 1000);
    this.limitTimer.unref();
  }

  close() {
    if (this.closed) return Promise.resolve();
    this.closed = true;
    clearTimeout(this.limitTimer);
    const done = new Promise((resolve) => this.server.close(() => resolve()));
    for (const s of this.sockets) s.destroy();
    return done;
  }
}

module.exports = {LoopbackRelay};
