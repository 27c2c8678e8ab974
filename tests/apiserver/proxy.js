'use strict';
// An HTTP proxy for the proxy tests: CONNECT tunnels and plain HTTP forwarding of absolute-form
// requests, recording what it was asked; it reaches only loopback addresses (loopback_relay.js).
// With opts.tls it is an https:// proxy (TLS to the proxy, with the local API server's CA and
// certificate for 127.0.0.1).

const http = require('node:http');
const https = require('node:https');
const net = require('node:net');

const {certificates} = require('./certs');
const {LoopbackRelay} = require('./loopback_relay');

class Proxy extends LoopbackRelay {
  constructor(opts = {}) {
    super(opts);
    this.requests = [];
  }

  authorized(headers) {
    if (!this.opts.auth) return true;
    const expected = 'Basic ' + Buffer.from(this.opts.auth).toString('base64');
    return headers['proxy-authorization'] === expected;
  }

  pairs(raw) {
    const out = [];
    for (let i = 0; i < raw.length; i += 2) out.push([raw[i], raw[i + 1]]);
    return out;
  }

  async start() {
    const handler = (req, res) => this.forward(req, res);
    if (this.opts.tls) {
      const certs = await certificates();
      this.caFile = certs.ca.certFile;
      this.server = https.createServer({key: certs.server.keyPem, cert: certs.server.certPem},
                                       handler);
      this.server.on('tlsClientError', () => {});
    } else {
      this.server = http.createServer(handler);
    }
    this.server.on('connect', (req, socket, head) => this.tunnel(req, socket, head));
    this.server.on('connection', (s) => this.track(s));
    this.server.on('clientError', (err, socket) => socket.destroy());
    await new Promise((resolve) => this.server.listen(0, this.opts.host || '127.0.0.1', resolve));
    this.port = this.server.address().port;
    this.url = `${this.opts.tls ? 'https' : 'http'}://${this.opts.host || '127.0.0.1'}:${this.port}`;
    this.startTimeLimit();
    return this;
  }

  tunnel(req, socket, head) {
    const m = /^(\[[^\]]+\]|[^:]+):(\d+)$/.exec(req.url);
    const record = {target: req.url, host: m ? m[1].replace(/^\[(.*)\]$/, '$1') : null,
                    port: m ? Number(m[2]) : null, headers: req.headers,
                    rawHeaders: this.pairs(req.rawHeaders), time: Date.now(), status: null};
    this.connects.push(record);
    const refuse = (code, text, extra = '') => {
      record.status = code;
      socket.end(`HTTP/1.1 ${code} ${text}\r\n${extra}Content-Length: 0\r\n\r\n`);
    };
    if (!this.authorized(req.headers)) {
      return refuse(407, 'Proxy Authentication Required',
                    'Proxy-Authenticate: Basic realm="test-proxy"\r\n');
    }
    const address = m && this.address(m[1]);
    if (!address) return refuse(502, 'Bad Gateway');
    const upstream = net.connect(record.port, address);
    this.track(upstream);
    upstream.once('error', () => {
      if (record.status === null) refuse(502, 'Bad Gateway');
      else socket.destroy();
    });
    upstream.once('connect', () => {
      record.status = 200;
      socket.write('HTTP/1.1 200 Connection established\r\n\r\n');
      if (head && head.length) upstream.write(head);
      upstream.pipe(socket);
      socket.pipe(upstream);
    });
    socket.on('close', () => upstream.destroy());
    upstream.on('close', () => socket.destroy());
  }

  forward(req, res) {
    const record = {method: req.method, url: req.url, headers: req.headers,
                    rawHeaders: this.pairs(req.rawHeaders), time: Date.now(), status: null};
    this.requests.push(record);
    const answer = (code, text) => {
      record.status = code;
      res.writeHead(code, {'content-type': 'text/plain', 'content-length': Buffer.byteLength(text)});
      res.end(text);
    };
    if (!this.authorized(req.headers)) {
      record.status = 407;
      res.writeHead(407, {'proxy-authenticate': 'Basic realm="test-proxy"', 'content-length': 0});
      return res.end();
    }
    let target;
    try {
      target = new URL(req.url);
    } catch {
      return answer(400, 'absolute-form request expected\n');
    }
    const address = target.protocol === 'http:' && this.address(target.hostname);
    if (!address) return answer(502, 'Bad Gateway\n');
    const headers = {...req.headers};
    for (const h of ['proxy-authorization', 'proxy-connection', 'connection', 'keep-alive']) {
      delete headers[h];
    }
    const upstream = http.request({
      host: address, port: target.port || 80, method: req.method,
      path: target.pathname + target.search, headers,
    }, (up) => {
      record.status = up.statusCode;
      res.writeHead(up.statusCode, up.headers);
      up.pipe(res);
    });
    upstream.on('error', () => answer(502, 'Bad Gateway\n'));
    req.pipe(upstream);
  }

}

async function startProxy(opts = {}) {
  return new Proxy(opts).start();
}

module.exports = {Proxy, startProxy};
