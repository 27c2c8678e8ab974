'use strict';
// The local Kubernetes API server stand-in: listeners (plain HTTP, or TLS with HTTP/2 and
// HTTP/1.1 chosen by ALPN), the request log, the queue of scripted answers, and the dispatch of
// every other request to authentication and the resource handlers (resources.js).

const crypto = require('node:crypto');
const http = require('node:http');
const http2 = require('node:http2');
const https = require('node:https');
const zlib = require('node:zlib');

const auth = require('./auth');
const {certificates} = require('./certs');
const {writeGoHead} = require('./go_head');
const {goJson} = require('./encode');
const resources = require('./resources');
const {runScripted} = require('./scripted');
const status = require('./status');

const CONN_ID = Symbol('connectionId');
// node's own limit on the compressed header block of an HTTP/2 answer (maxSendHeaderBlockLength).
const NODE_SEND_HEADER_LIMIT = 64 * 1024;

const DEFAULT_USERS = [
  {name: 'admin', token: 'admin-token', password: 'admin-pass', groups: ['system:masters']},
];
const DEFAULT_RULES = [
  {groups: ['system:masters'], verbs: ['*'], apiGroups: ['*'], resources: ['*'],
   nonResourceURLs: ['*']},
  // What every cluster grants to everyone through its discovery roles.
  {groups: ['system:authenticated', 'system:unauthenticated'], verbs: ['get'],
   nonResourceURLs: ['/healthz', '/livez', '/readyz', '/version', '/version/']},
];

// Lower-case header pairs in arrival order, without HTTP/2 pseudo-headers.
function headerPairs(rawHeaders) {
  const pairs = [];
  for (let i = 0; i < rawHeaders.length; i += 2) {
    if (!rawHeaders[i].startsWith(':')) pairs.push([rawHeaders[i].toLowerCase(), rawHeaders[i + 1]]);
  }
  return pairs;
}

function headerObject(pairs) {
  const out = {};
  for (const [n, v] of pairs) {
    if (out[n] === undefined) out[n] = v;
    else if (Array.isArray(out[n])) out[n].push(v);
    else out[n] = [out[n], v];
  }
  return out;
}

class ApiServer {
  constructor(opts = {}) {
    this.opts = opts;
    this.tls = opts.tls !== false;
    this.host = opts.host || '127.0.0.1';
    this.users = opts.users ? [...opts.users] : DEFAULT_USERS.map((u) => ({...u}));
    this.rules = opts.rules ? [...opts.rules] : DEFAULT_RULES.map((r) => ({...r}));
    this.authn = opts.authn !== undefined ? Boolean(opts.authn) : this.tls;
    this.anonymous = Boolean(opts.anonymous);
    this.gzipThreshold = opts.gzipThreshold !== undefined ? opts.gzipThreshold : 128 * 1024;
    this.served = opts.served !== false;
    this.namespaces = new Set(opts.namespaces || ['default', 'kube-system', 'kube-public',
                                                 'kube-node-lease']);
    this.requests = [];
    this.queue = [];
    this.store = new resources.Store();
    this.connections = 0;
    this.accepted = 0;
    this.sockets = new Set();
    this.sessions = new Set();
    this.timers = new Set();
    this.waiters = [];
    this.closed = false;
    this.token = this.users[0] && this.users[0].token;
    this.user = this.users[0] && this.users[0].name;
  }

  async start() {
    const started = process.hrtime.bigint();
    if (this.tls) {
      this.certs = await certificates();
      const serverPair = await this.certs.serverPair(this.opts.certName, this.opts.certProfile);
      this.certName = this.opts.certName || null;
      this.certFile = serverPair.certFile;
      this.keyFile = serverPair.keyFile;
      this.caFile = this.certs.ca.certFile;
      this.caPem = this.certs.ca.certPem;
      this.otherCaFile = this.certs.otherCa.certFile;
      this.otherCaPem = this.certs.otherCa.certPem;
      this.intermediateCaFile = this.certs.intermediate.certFile;
      this.intermediateCaPem = this.certs.intermediate.certPem;
      this.clientCaFile = this.certs.clientCa.certFile;
      const mode = this.opts.clientCerts || 'request';
      const tlsOpts = {
        key: serverPair.keyPem,
        cert: serverPair.certPem,
        ca: [this.certs.clientCa.certPem],
        requestCert: mode !== 'none',
        rejectUnauthorized: mode === 'require',
        minVersion: 'TLSv1.2',
      };
      if (this.opts.http2 === false) {
        this.server = https.createServer({...tlsOpts, ALPNProtocols: ['http/1.1']});
      } else {
        // maxSendHeaderBlockLength: answer heads larger than node's default, for limit tests.
        const sendLimit = this.opts.maxSendHeaderBlockLength;
        this.sendHeaderLimit = sendLimit || NODE_SEND_HEADER_LIMIT;
        this.server = http2.createSecureServer({...tlsOpts, allowHTTP1: true,
          ...(sendLimit ? {maxSendHeaderBlockLength: sendLimit} : {})});
        this.server.on('session', (session) => this.trackSession(session));
      }
      this.server.on('secureConnection', (socket) => this.trackSocket(socket));
      // Plain TCP sockets are tracked too: a client that never finishes its handshake must
      // not keep close() waiting.
      this.server.on('connection', (socket) => this.trackRaw(socket));
      this.server.on('tlsClientError', () => {});
    } else {
      this.server = http.createServer();
      this.server.on('connection', (socket) => {
        this.trackRaw(socket);
        this.trackSocket(socket);
      });
    }
    this.server.on('request', (req, res) => this.onRequest(req, res));
    this.server.on('clientError', (err, socket) => socket.destroy());
    await new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(this.opts.port || 0, this.host, () => {
        this.server.removeListener('error', reject);
        resolve();
      });
    });
    this.port = this.server.address().port;
    const hostPart = this.host.includes(':') ? `[${this.host}]` : this.host;
    this.url = `${this.tls ? 'https' : 'http'}://${hostPart}:${this.port}`;
    const maxSeconds = this.opts.maxSeconds !== undefined ? this.opts.maxSeconds : 600;
    this.limitTimer = setTimeout(() => this.close(), maxSeconds * 1000);
    this.limitTimer.unref();
    this.startupMs = Number(process.hrtime.bigint() - started) / 1e6;
    return this;
  }

  trackRaw(socket) {
    this.accepted++;
    this.sockets.add(socket);
    socket.on('close', () => this.sockets.delete(socket));
  }

  trackSocket(socket) {
    socket[CONN_ID] = ++this.connections;
    this.sockets.add(socket);
    socket.on('close', () => this.sockets.delete(socket));
    socket.on('error', () => {});
  }

  trackSession(session) {
    this.sessions.add(session);
    session.on('close', () => this.sessions.delete(session));
    session.on('error', () => {});
  }

  later(ms, fn) {
    const t = setTimeout(() => {
      this.timers.delete(t);
      fn();
    }, ms);
    this.timers.add(t);
  }

  // Resolves once `n` requests have arrived (at once if they already have).
  waitForRequests(n) {
    if (this.requests.length >= n) return Promise.resolve(this.requests);
    return new Promise((resolve) => this.waiters.push({n, resolve}));
  }

  script(answers) {
    for (const a of Array.isArray(answers) ? answers : [answers]) this.queue.push(a);
  }

  clientCert(user, opts = {}) {
    if (!this.certs) throw new Error('client certificates need a TLS server');
    return this.certs.client(user, opts.groups || [], Boolean(opts.untrusted));
  }

  routes() {
    return this.store.all();
  }

  route(namespace, name) {
    return this.store.get(namespace, name);
  }

  addRoute(object, namespace = 'default') {
    return this.store.create(object, namespace, {manager: 'test', time: new Date()});
  }

  onRequest(req, res) {
    const time = Date.now();
    const h2 = req.httpVersionMajor === 2;
    const socket = h2 ? req.stream.session.socket : req.socket;
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('error', () => {});
    res.on('error', () => {});
    if (h2) req.stream.on('error', () => {});
    req.on('end', () => {
      const body = Buffer.concat(chunks);
      const raw = req.rawHeaders;
      const pseudo = {};
      const rawPairs = [];
      for (let i = 0; i < raw.length; i += 2) {
        rawPairs.push([raw[i], raw[i + 1]]);
        if (raw[i].startsWith(':')) pseudo[raw[i]] = raw[i + 1];
      }
      const pairs = headerPairs(raw);
      const q = req.url.indexOf('?');
      let peer = null;
      if (this.tls && typeof socket.getPeerCertificate === 'function') {
        const cert = socket.getPeerCertificate();
        if (cert && cert.subject) {
          const o = cert.subject.O;
          peer = {CN: cert.subject.CN, O: o === undefined ? [] : [].concat(o),
                  issuer: cert.issuer ? cert.issuer.CN : undefined,
                  authorized: socket.authorized === true};
        }
      }
      let json;
      try {
        json = body.length ? JSON.parse(body.toString('utf8')) : undefined;
      } catch {
        json = undefined;
      }
      const entry = {
        method: req.method,
        path: q < 0 ? req.url : req.url.slice(0, q),
        query: q < 0 ? '' : req.url.slice(q + 1),
        url: req.url,
        headers: headerObject(pairs),
        rawHeaders: rawPairs,
        pseudo: h2 ? pseudo : null,
        authority: h2 ? pseudo[':authority'] : req.headers.host,
        body,
        text: body.toString('utf8'),
        json,
        protocol: h2 ? 'HTTP/2' : 'HTTP/1.1',
        alpn: this.tls ? (socket.alpnProtocol || null) : null,
        servername: this.tls ? (socket.servername || null) : null,
        tls: this.tls,
        clientCert: peer ? {CN: peer.CN, O: peer.O, issuer: peer.issuer} : null,
        user: null,
        remoteAddress: socket.remoteAddress,
        connection: socket[CONN_ID],
        time,
        status: null,
        scripted: false,
      };
      this.requests.push(entry);
      this.waiters = this.waiters.filter((w) => {
        if (this.requests.length < w.n) return true;
        w.resolve(this.requests);
        return false;
      });
      const ctx = {req, res, h2, socket, entry, pairs, body, peer, server: this};
      const answer = this.queue.shift();
      if (answer) {
        entry.scripted = true;
        runScripted(ctx, answer, () => this.handle(ctx));
      } else {
        this.handle(ctx);
      }
    });
  }

  // Writes one answer: status code, headers, body; JSON objects get the server's encoding.
  send(ctx, code, body, headers = {}) {
    const {res, entry} = ctx;
    if (res.headersSent || res.writableEnded || (ctx.h2 && ctx.req.stream.destroyed)) return;
    let data = body;
    // Header names as a Go server writes them (canonical case); HTTP/2 lower-cases them.
    const out = {'Audit-Id': crypto.randomUUID(), 'Cache-Control': 'no-cache, private',
                 ...headers};
    if (body !== null && typeof body === 'object' && !Buffer.isBuffer(body)) {
      data = resources.encodeFor(ctx, body, out);
    }
    data = data === undefined || data === null ? Buffer.alloc(0) : Buffer.from(data);
    const accept = ctx.pairs.filter(([n]) => n === 'accept-encoding').map(([, v]) => v).join(',');
    if (data.length > this.gzipThreshold && /(^|[\s,])gzip($|[\s,;])/i.test(accept)) {
      data = zlib.gzipSync(data);
      out['Content-Encoding'] = 'gzip';
      out['Vary'] = 'Accept-Encoding';
    } else {
      out['Content-Length'] = data.length;
    }
    entry.status = code;
    for (const [n, v] of Object.entries(out)) res.setHeader(n, v);
    writeGoHead(ctx, code);
    res.end(data);
  }

  sendStatus(ctx, st, headers) {
    this.send(ctx, st.code, st, headers);
  }

  handle(ctx) {
    if (this.closed) return;
    const {entry, pairs} = ctx;
    let user = {name: 'system:unsecured', groups: ['system:masters', 'system:authenticated'],
                uid: '', extra: {}};
    if (this.authn) {
      const a = auth.authenticate(this, {pairs, clientCert: ctx.peer});
      if (a.answer) return this.sendStatus(ctx, a.answer);
      const imp = auth.impersonate(this, a.user, pairs, entry.url);
      if (imp.answer) {
        if (imp.contentType) {
          return this.send(ctx, imp.code, imp.answer, {'Content-Type': imp.contentType,
                                                       'X-Content-Type-Options': 'nosniff'});
        }
        return this.sendStatus(ctx, imp.answer);
      }
      user = imp.user;
    }
    entry.user = user;
    resources.dispatch(ctx, user);
  }

  close() {
    if (this.closed) return Promise.resolve();
    this.closed = true;
    clearTimeout(this.limitTimer);
    for (const t of this.timers) clearTimeout(t);
    this.timers.clear();
    const done = new Promise((resolve) => this.server.close(() => resolve()));
    for (const s of this.sessions) s.destroy();
    for (const s of this.sockets) s.destroy();
    return done;
  }
}

async function startServer(opts = {}) {
  return new ApiServer(opts).start();
}

module.exports = {ApiServer, startServer, goJson, status};
