'use strict';
// A SOCKS5 proxy (RFC 1928, with the user name and password method of RFC 1929) for the proxy
// tests. Like the HTTP proxy it reaches only loopback addresses (loopback_relay.js), so the
// tests can check that the client left the name to the proxy.
//
//   opts.auth 'user:pass'   require that user name and password (method 2), else method 0.
//   proxy.url               'socks5://127.0.0.1:PORT'
//   proxy.connects          [{addressType: 'ipv4'|'domain'|'ipv6', host, port, user, status}]

const net = require('node:net');

const {LoopbackRelay} = require('./loopback_relay');

const REPLY = {ok: 0, unreachable: 4, refused: 5};

class SocksProxy extends LoopbackRelay {

  async start() {
    this.server = net.createServer((socket) => this.serve(socket));
    await new Promise((resolve) => this.server.listen(0, '127.0.0.1', resolve));
    this.port = this.server.address().port;
    this.url = `socks5://127.0.0.1:${this.port}`;
    this.startTimeLimit();
    return this;
  }

  // Reads exactly the bytes the current message needs, then calls `next` with them.
  serve(socket) {
    this.track(socket);
    let buffered = Buffer.alloc(0);
    let want = null;  // (buffer) -> length needed, or 0 when more is needed to know
    let onMessage = null;
    const expect = (length, fn) => {
      want = length;
      onMessage = fn;
      drain();
    };
    const drain = () => {
      while (want) {
        const n = want(buffered);
        if (!n || buffered.length < n) return;
        const message = buffered.subarray(0, n);
        buffered = buffered.subarray(n);
        want = null;
        onMessage(message);
      }
    };
    socket.on('data', (d) => {
      buffered = Buffer.concat([buffered, d]);
      drain();
    });
    const record = {addressType: null, host: null, port: null, user: null, status: null};
    const request = () => expect((b) => {
      if (b.length < 5) return 0;
      return {1: 10, 3: 7 + b[4], 4: 22}[b[3]] || 4;
    }, (m) => {
      const type = m[3];
      if (type === 1) record.host = [...m.subarray(4, 8)].join('.');
      if (type === 3) record.host = m.subarray(5, 5 + m[4]).toString('latin1');
      if (type === 4) record.host = this.ipv6(m.subarray(4, 20));
      record.addressType = {1: 'ipv4', 3: 'domain', 4: 'ipv6'}[type];
      record.port = m.readUInt16BE(m.length - 2);
      this.connects.push(record);
      const reply = (code) => {
        record.status = code;
        socket.write(Buffer.from([5, code, 0, 1, 0, 0, 0, 0, 0, 0]));
      };
      const address = record.host && this.address(record.host);
      if (!address) {
        reply(REPLY.unreachable);
        return socket.end();
      }
      const upstream = net.connect(record.port, address);
      this.track(upstream);
      upstream.once('error', () => {
        if (record.status === null) reply(REPLY.refused);
        socket.destroy();
      });
      upstream.once('connect', () => {
        reply(REPLY.ok);
        if (buffered.length) upstream.write(buffered);
        socket.removeAllListeners('data');
        upstream.pipe(socket);
        socket.pipe(upstream);
      });
      socket.on('close', () => upstream.destroy());
      upstream.on('close', () => socket.destroy());
    });
    expect((b) => (b.length < 2 ? 0 : 2 + b[1]), (greeting) => {
      const methods = [...greeting.subarray(2)];
      const method = this.opts.auth ? 2 : 0;
      if (!methods.includes(method)) {
        socket.end(Buffer.from([5, 0xff]));
        return;
      }
      socket.write(Buffer.from([5, method]));
      if (!this.opts.auth) return request();
      expect((b) => (b.length < 2 ? 0 : b.length < 3 + b[1] ? 0 : 3 + b[1] + b[2 + b[1]]), (m) => {
        const user = m.subarray(2, 2 + m[1]).toString();
        const pass = m.subarray(3 + m[1]).toString();
        record.user = user;
        const good = `${user}:${pass}` === this.opts.auth;
        socket.write(Buffer.from([1, good ? 0 : 1]));
        if (good) request();
        else socket.end();
      });
    });
  }

  ipv6(bytes) {
    const parts = [];
    for (let i = 0; i < 16; i += 2) parts.push(bytes.readUInt16BE(i).toString(16));
    const text = parts.join(':');
    return text === '0:0:0:0:0:0:0:1' ? '::1' : text;
  }
}

async function startSocksProxy(opts = {}) {
  return new SocksProxy(opts).start();
}

module.exports = {SocksProxy, startSocksProxy};
