'use strict';
// Component tests of the HTTP client: the http_probe driver makes the client from a settings
// description, sends one request to the local API server (or through the local proxy), and
// prints the answer. Each test checks the exit status, the exact standard error and what the
// server or proxy received.

const test = require('node:test');
const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./lib/harness');
const {startDnsServer} = require('./lib/dns_server');

const probeBin = process.env.HTTP_PROBE_BIN
  ? path.resolve(process.env.HTTP_PROBE_BIN)
  : path.resolve(__dirname, '..', '..', 'build', 'http_probe');

const CANARY = 'canary-SECRET-7f3a9';
const ROUTES = '/apis/traefik.io/v1alpha1/namespaces/default/ingressroutes';
const BODY = JSON.stringify({
  apiVersion: 'traefik.io/v1alpha1', kind: 'IngressRoute', metadata: {name: 'maple-notes'},
});

// A POST of a route as the route client sends it, plus the settings in `desc`.
function description(desc) {
  return {
    userAgent: 'probe/v0.0.0',
    ...desc,
    request: {
      path: ROUTES,
      body: BODY,
      headers: [['Accept', 'application/json, */*'], ['Content-Type', 'application/json']],
      ...(desc.request || {}),
    },
  };
}

function writeDescription(desc) {
  return h.writeKubeconfig(h.tmpDir(), description(desc), 'probe.json');
}

// Runs the probe; on success gives its answer parsed.
async function probe(desc, opts = {}) {
  const r = await h.run([writeDescription(desc)], {bin: probeBin, ...opts});
  r.answer = r.status === 0 ? JSON.parse(r.stdout) : null;
  return r;
}

// Runs the probe under unshare(1) with `flags`, after the shell commands of `prelude` ($0 being
// `arg`): for a private system CA bundle, or a network namespace without any network, where a
// name lookup fails without reaching the machine's resolver.
function probeUnshared(flags, prelude, arg, desc, env = {}) {
  const script = `${prelude}exec "$@"`;
  const file = writeDescription(desc);
  return new Promise((resolve, reject) => {
    childProcess.execFile(
      '/usr/bin/unshare', [...flags, '/bin/sh', '-c', script, arg, probeBin, file],
      {env: {PATH: process.env.PATH, ...env}, timeout: 60000},
      (err, stdout, stderr) => {
        if (err && typeof err.code !== 'number') return reject(err);
        const status = err ? err.code : 0;
        resolve({status, stdout, stderr, answer: status === 0 ? JSON.parse(stdout) : null});
      });
  });
}

// The default transport verifies against the system roots: here `caFile` alone.
function probeWithSystemRoots(desc, caFile, env) {
  return probeUnshared(['--mount', '--propagation', 'private'],
    'mount --bind "$0" /etc/ssl/certs/ca-certificates.crt && ', caFile, desc, env);
}

function probeWithoutNetwork(desc) {
  return probeUnshared(['--net'], '', '', desc);
}

function header(answer, name) {
  const found = answer.headers.find(([n]) => n.toLowerCase() === name);
  return found ? found[1] : undefined;
}

function failed(r, text) {
  assert.equal(r.stderr, `error: ${text}\n`);
  assert.equal(r.status, 2);
  assert.equal(r.stdout, '');
}

test('server certificate: given CA over HTTP/2, wrong CA, insecure, CA with insecure', async () => {
  const server = await h.startApiServer();
  const port = server.port;

  const ok = await probe({host: server.url, bearerToken: server.token, tls: {caFile: server.caFile}});
  assert.equal(ok.stderr, '');
  assert.equal(ok.status, 0);
  assert.equal(ok.answer.status, 201);
  assert.equal(ok.answer.protocol, 'HTTP/2');
  assert.equal(JSON.parse(ok.answer.body).metadata.name, 'maple-notes');
  assert.equal(server.requests.length, 1);
  const req = server.requests[0];
  assert.equal(req.alpn, 'h2');
  assert.equal(req.text, BODY);
  assert.deepEqual(req.rawHeaders, [
    [':method', 'POST'], [':path', ROUTES], [':scheme', 'https'],
    [':authority', `127.0.0.1:${port}`], ['accept-encoding', 'gzip'],
    ['accept', 'application/json, */*'], ['content-type', 'application/json'],
    ['user-agent', 'probe/v0.0.0'], ['authorization', `Bearer ${server.token}`],
    ['content-length', String(BODY.length)],
  ]);

  const wrong = await probe({host: server.url, bearerToken: CANARY,
    tls: {caData: fs.readFileSync(server.otherCaFile, 'utf8')}});
  failed(wrong, 'tls: failed to verify certificate: x509: certificate signed by unknown authority');

  const insecure = await probe({host: server.url, bearerToken: server.token,
    tls: {insecure: true}});
  assert.equal(insecure.stderr, '');
  assert.equal(insecure.answer.status, 409);  // the route exists by now: it got through

  // A given CA replaces the system's roots: here the system bundle holds the server's own CA,
  // and the run still fails, since only the given (other) CA is trusted.
  const replaced = await probeWithSystemRoots({host: server.url, bearerToken: CANARY,
    tls: {caData: fs.readFileSync(server.otherCaFile, 'utf8')}}, server.caFile);
  failed(replaced,
    'tls: failed to verify certificate: x509: certificate signed by unknown authority');

  const both = await probe({host: server.url, bearerToken: CANARY,
    tls: {insecure: true, caFile: server.caFile}});
  failed(both, 'specifying a root certificates file with the insecure flag is not allowed');
  assert.equal(server.requests.length, 2);
});

test('client certificate: from files and inline, presented only when the server asks', async () => {
  const asking = await h.startApiServer({clientCerts: 'request'});
  const quiet = await h.startApiServer({clientCerts: 'none'});
  const jane = asking.clientCert('jane', {groups: ['system:masters']});
  const other = asking.clientCert('other');

  const fromFiles = await probe({host: asking.url,
    tls: {caFile: asking.caFile, certFile: jane.certFile, keyFile: jane.keyFile}});
  assert.equal(fromFiles.stderr, '');
  assert.equal(fromFiles.answer.status, 201);
  const inline = await probe({host: asking.url,
    tls: {caFile: asking.caFile, certData: jane.certPem, keyData: jane.keyPem}});
  assert.equal(inline.stderr, '');
  assert.deepEqual(asking.requests.map((r) => r.clientCert && r.clientCert.CN), ['jane', 'jane']);
  assert.equal(asking.requests[0].headers['authorization'], undefined);

  // A file pair is loaded only for a handshake that asks for it: a mismatching pair is no
  // problem for a server that never asks, and fails the handshake of one that does.
  const mismatch = {caFile: asking.caFile, certFile: jane.certFile, keyFile: other.keyFile};
  const notAsked = await probe({host: quiet.url, tls: {...mismatch, caFile: quiet.caFile}});
  assert.equal(notAsked.stderr, '');
  assert.equal(notAsked.answer.status, 401);  // reached the server, without credentials
  assert.equal(quiet.requests[0].clientCert, null);
  const asked = await probe({host: asking.url, tls: mismatch});
  failed(asked, 'tls: private key does not match public key');

  const badInline = await probe({host: asking.url,
    tls: {caFile: asking.caFile, certData: jane.certPem, keyData: other.keyPem}});
  failed(badInline, 'tls: private key does not match public key');
  assert.equal(asking.requests.length, 2);
});

test('TLS server name: used for SNI and verification, the authority stays the URL\'s', async () => {
  const server = await h.startApiServer({certName: 'api.internal.test'});
  const host = `https://cluster.test:${server.port}`;
  const hosts = {'cluster.test': '127.0.0.1'};

  const r = await probe({host, bearerToken: server.token,
    tls: {caFile: server.caFile, serverName: 'api.internal.test'}}, {hosts});
  assert.equal(r.stderr, '');
  assert.equal(r.answer.status, 201);
  const req = server.requests[0];
  assert.equal(req.servername, 'api.internal.test');
  assert.equal(req.pseudo[':authority'], `cluster.test:${server.port}`);

  const h1 = await probe({host, bearerToken: server.token,
    tls: {caFile: server.caFile, serverName: 'api.internal.test', nextProtos: ['http/1.1']}},
  {hosts});
  assert.equal(h1.stderr, '');
  assert.equal(server.requests[1].protocol, 'HTTP/1.1');
  assert.equal(server.requests[1].headers['host'], `cluster.test:${server.port}`);

  const without = await probe({host, bearerToken: CANARY, tls: {caFile: server.caFile}}, {hosts});
  failed(without, 'tls: failed to verify certificate: x509: certificate is not valid for cluster.test');
});

test('TLS names and anchors: subjectAltName only, a given intermediate CA, one final dot',
  async () => {
    // A certificate that names the host in its subject CN only is refused before anything is
    // sent over the connection.
    const cnOnly = await h.startApiServer({certName: 'api.cn-only.test', certProfile: 'cn-only'});
    const legacy = await probe({host: `https://api.cn-only.test:${cnOnly.port}`,
      bearerToken: CANARY, tls: {caFile: cnOnly.caFile}}, {hosts: {'api.cn-only.test': '127.0.0.1'}});
    failed(legacy, 'tls: failed to verify certificate: x509: ' +
                   'certificate relies on legacy Common Name field, use SANs instead');
    assert.equal(cnOnly.requests.length, 0);
    assert.equal(cnOnly.connections, 0);

    // The kubeconfig's CA (file or data) may be the intermediate that issued the server's
    // certificate; the system's roots are no trust anchors unless self-signed.
    const issued = await h.startApiServer({certName: 'api.inter.test', certProfile: 'intermediate'});
    const hosts = {'api.inter.test': '127.0.0.1'};
    const host = `https://api.inter.test:${issued.port}`;
    for (const tls of [{caFile: issued.intermediateCaFile}, {caData: issued.intermediateCaPem}]) {
      const r = await probe({host, bearerToken: issued.token, tls}, {hosts});
      assert.equal(r.stderr, '');
      assert.equal(r.status, 0);
    }
    assert.deepEqual(issued.requests.map((q) => q.status), [201, 409]);
    const systemRoots = await probeWithSystemRoots({host: `https://127.0.0.1:${issued.port}`,
      bearerToken: CANARY, tls: {serverName: 'api.inter.test'}}, issued.intermediateCaFile);
    failed(systemRoots,
      'tls: failed to verify certificate: x509: certificate signed by unknown authority');
    assert.equal(issued.requests.length, 2);

    // tls-server-name with one final dot: SNI and the check use the name without it.
    const named = await h.startApiServer({certName: 'api.internal.test'});
    const dotted = await probe({host: `https://127.0.0.1:${named.port}`, bearerToken: named.token,
      tls: {caFile: named.caFile, serverName: 'api.internal.test.'}});
    assert.equal(dotted.stderr, '');
    assert.equal(dotted.answer.status, 201);
    assert.equal(named.requests[0].servername, 'api.internal.test');
  });

test('credentials: trimmed token file, basic auth, impersonation headers in order', async () => {
  const server = await h.startApiServer({
    users: [{name: 'admin', token: 'admin-token', password: 'admin-pass',
      groups: ['system:masters']}],
  });
  const dir = h.tmpDir();
  const tokenFile = path.join(dir, 'token');
  fs.writeFileSync(tokenFile, 'admin-token\n');
  const tls = {caFile: server.caFile};

  const fromFile = await probe({host: server.url, bearerTokenFile: tokenFile, tls});
  assert.equal(fromFile.stderr, '');
  assert.equal(fromFile.answer.status, 201);
  assert.equal(server.requests[0].headers['authorization'], 'Bearer admin-token');

  const basic = await probe({host: server.url, username: 'admin', password: 'admin-pass', tls});
  assert.equal(basic.stderr, '');
  assert.equal(server.requests[1].headers['authorization'],
    'Basic ' + Buffer.from('admin:admin-pass').toString('base64'));
  assert.equal(server.requests[1].user.name, 'admin');

  await probe({host: server.url, bearerToken: 'admin-token', tls,
    impersonate: {user: 'jane', uid: 'u-42', groups: ['devs', 'ops'],
      extra: {'team name': ['blue', 'green'], 'scope': ['all']}}});
  const imp = server.requests[2].rawHeaders.filter(([n]) => n.startsWith('impersonate-'));
  assert.deepEqual(imp, [
    ['impersonate-user', 'jane'], ['impersonate-uid', 'u-42'],
    ['impersonate-group', 'devs'], ['impersonate-group', 'ops'],
    ['impersonate-extra-scope', 'all'],
    ['impersonate-extra-team%20name', 'blue'], ['impersonate-extra-team%20name', 'green'],
  ]);

  const both = await probe({host: server.url, username: 'admin', bearerToken: CANARY, tls});
  failed(both, 'username/password or bearer token may be set, but not both');
  const missing = path.join(dir, 'absent');
  const unreadable = await probe({host: server.url, bearerTokenFile: missing, tls});
  failed(unreadable,
    `failed to read token file "${missing}": open ${missing}: no such file or directory`);
  assert.equal(server.requests.length, 3);
});

test('HTTP/2 choice: DISABLE_HTTP2 acts on the own transport only', async () => {
  const server = await h.startApiServer();
  const env = {DISABLE_HTTP2: '1', HTTP2_READ_IDLE_TIMEOUT_SECONDS: 'x'};

  const own = await probe({host: server.url, bearerToken: server.token,
    tls: {caFile: server.caFile}}, {env});
  assert.match(own.stderr, h.logLine('I', 'HTTP2 has been explicitly disabled'));
  assert.equal(h.stderrLines(own.stderr).length, 1);
  assert.equal(own.answer.protocol, 'HTTP/1.1');
  assert.equal(server.requests[0].alpn, 'http/1.1');
  const raw = server.requests[0].rawHeaders;
  assert.deepEqual(raw.map(([n]) => n), ['Host', 'Accept-Encoding', 'Accept', 'Content-Type',
    'User-Agent', 'Authorization', 'Content-Length']);
  assert.equal(server.requests[0].headers['expect'], undefined);

  const health = await probe({host: server.url, bearerToken: server.token,
    tls: {caFile: server.caFile}}, {env: {HTTP2_PING_TIMEOUT_SECONDS: '2.5'}});
  assert.match(health.stderr, h.logLine('W',
    'Illegal HTTP2_PING_TIMEOUT_SECONDS("2.5"): parsing "2.5": invalid syntax. ' +
    'Default value 15 is used'));
  assert.equal(health.answer.protocol, 'HTTP/2');

  // No TLS field and no proxy: the default transport, verified against the system roots.
  const byDefault = await probeWithSystemRoots({host: server.url, bearerToken: server.token},
    server.caFile, env);
  assert.equal(byDefault.stderr, '');
  assert.equal(byDefault.status, 0);
  assert.equal(byDefault.answer.protocol, 'HTTP/2');
  assert.equal(server.requests[2].alpn, 'h2');
});

test('proxies: settings, HTTPS_PROXY, lower case, NO_PROXY; credentials only in the tunnel',
  async () => {
    const server = await h.startApiServer({certName: 'api.test'});
    const proxy = await h.startProxy({hosts: {'api.test': '127.0.0.1'}});
    const hosts = {'api.test': '127.0.0.1'};
    const host = `https://api.test:${server.port}`;
    const desc = {host, bearerToken: server.token, tls: {caFile: server.caFile}};
    const dead = 'http://127.0.0.1:1';
    const target = `api.test:${server.port}`;

    const cases = [
      {name: 'upper case wins', env: {HTTPS_PROXY: proxy.url, https_proxy: dead}, via: true},
      {name: 'lower case alone', env: {https_proxy: proxy.url}, via: true},
      {name: 'no proxy by name', env: {HTTPS_PROXY: proxy.url, NO_PROXY: 'api.test'},
        via: false},
      {name: 'no proxy by suffix, lower case', env: {HTTPS_PROXY: proxy.url, no_proxy: '.test'},
        via: false},
      {name: 'HTTP_PROXY is not for https', env: {HTTP_PROXY: proxy.url}, via: false},
    ];
    for (const c of cases) {
      const before = proxy.connects.length;
      const r = await probe(desc, {env: c.env, hosts});
      assert.equal(r.stderr, '', c.name);
      assert.equal(r.answer.status, server.requests.length === 1 ? 201 : 409, c.name);
      assert.equal(proxy.connects.length - before, c.via ? 1 : 0, c.name);
      if (c.via) assert.equal(proxy.connects.at(-1).target, target, c.name);
    }

    // The settings' proxy serves every request, loopback included.
    const fixed = await probe({host: `https://127.0.0.1:${server.port}`, bearerToken: CANARY,
      tls: {caFile: server.caFile, serverName: 'api.test'}, proxyUrl: proxy.url});
    assert.equal(fixed.stderr, '');
    assert.equal(fixed.answer.status, 401);
    assert.equal(proxy.connects.at(-1).target, `127.0.0.1:${server.port}`);
    assert.equal(server.requests.at(-1).headers['authorization'], `Bearer ${CANARY}`);
    const seenByProxy = JSON.stringify([proxy.connects, proxy.requests]);
    assert.ok(!seenByProxy.includes(CANARY));
    assert.ok(!seenByProxy.includes(server.token));

    const refused = await probe({...desc, bearerToken: CANARY}, {env: {HTTPS_PROXY: dead}});
    failed(refused, 'proxyconnect tcp: dial tcp 127.0.0.1:1: connect: connection refused');
  });

test('compression: gzip answers decoded; compression off sends no Accept-Encoding', async () => {
  const server = await h.startApiServer();
  const plain = await h.startApiServer({tls: false});
  const answer = {apiVersion: 'traefik.io/v1alpha1', kind: 'IngressRoute',
    metadata: {name: 'maple-notes', namespace: 'default'}};

  server.script({status: 201, body: answer, gzip: true});
  const decoded = await probe({host: server.url, bearerToken: server.token,
    tls: {caFile: server.caFile}});
  assert.equal(decoded.stderr, '');
  assert.deepEqual(JSON.parse(decoded.answer.body), answer);
  assert.equal(header(decoded.answer, 'content-encoding'), undefined);

  const off = await probe({host: server.url, bearerToken: server.token, disableCompression: true,
    tls: {caFile: server.caFile}});
  assert.equal(off.stderr, '');
  assert.equal(server.requests[1].headers['accept-encoding'], undefined);

  // Without TLS fields and proxy the default transport keeps compression on.
  plain.script({status: 201, body: answer, gzip: true});
  const byDefault = await probe({host: plain.url, disableCompression: true});
  assert.equal(byDefault.stderr, '');
  assert.equal(byDefault.answer.protocol, 'HTTP/1.1');
  assert.equal(plain.requests[0].headers['accept-encoding'], 'gzip');
  assert.deepEqual(JSON.parse(byDefault.answer.body), answer);
});

test('failures name the cause and never the secret', async () => {
  const server = await h.startApiServer();
  const tls = {caFile: server.caFile};
  const dir = h.tmpDir();
  const tokenFile = path.join(dir, 'token');
  fs.writeFileSync(tokenFile, `${CANARY}\ninjected: 1\n`);

  const cases = [
    {desc: {host: 'https://127.0.0.1:1', bearerToken: CANARY, tls},
      text: 'dial tcp 127.0.0.1:1: connect: connection refused'},
    {desc: {host: server.url, bearerTokenFile: tokenFile, tls},
      text: 'invalid header field value for "Authorization"'},
    {desc: {host: server.url, bearerToken: CANARY, tls, impersonate: {user: `a\n${CANARY}`}},
      text: 'invalid header field value for "Impersonate-User"'},
  ];
  for (const c of cases) {
    const r = await probe(c.desc);
    failed(r, c.text);
  }
  const lookup = await probeWithoutNetwork({host: 'https://no-such-host.test:6443',
    bearerToken: CANARY, tls});
  failed(lookup, 'dial tcp: lookup no-such-host.test: Temporary failure in name resolution');
  assert.equal(server.requests.length, 0);
});

// Runs the probe with a private resolv.conf that names only `dns`, a server on loopback.
function probeWithResolver(desc, dns) {
  const file = path.join(h.tmpDir(), 'resolv.conf');
  fs.writeFileSync(file, dns.resolvConf());
  return probeUnshared(['--mount', '--propagation', 'private'],
    'mount --bind "$0" /etc/resolv.conf && ', file, desc);
}

test('name lookups: within the time limit, "no such host" only when the answer says so',
  async () => {
    const server = await h.startApiServer({certName: 'api.found.test'});
    const dns = await startDnsServer({'api.found.test': '127.0.0.1',
      'api.silent.test': 'silent', 'api.failing.test': 'servfail'});
    const tls = {caFile: server.caFile};

    const found = await probeWithResolver({host: `https://api.found.test:${server.port}`,
      bearerToken: server.token, tls}, dns);
    assert.equal(found.stderr, '');
    assert.equal(found.answer.status, 201);

    // The silent server would keep the resolver waiting 30 s times 5 attempts.
    const cases = [
      {name: 'api.silent.test', timeoutSeconds: 1, reason: 'i/o timeout'},
      {name: 'api.absent.test', reason: 'no such host'},
      {name: 'api.failing.test', reason: 'Temporary failure in name resolution'},
    ];
    for (const c of cases) {
      const r = await probeWithResolver({host: `https://${c.name}:6443`, bearerToken: CANARY, tls,
        timeoutSeconds: c.timeoutSeconds}, dns);
      failed(r, `dial tcp: lookup ${c.name}: ${c.reason}`);
    }
    assert.deepEqual([...new Set(dns.queries.map((q) => q.name))],
      ['api.found.test', 'api.silent.test', 'api.absent.test', 'api.failing.test']);
    assert.equal(server.requests.length, 1);
  });

test('redirects: credentials stay with their origin', async () => {
  const first = await h.startApiServer();
  const second = await h.startApiServer();
  const desc = (url) => ({host: url, bearerToken: first.token, tls: {caFile: first.caFile},
    impersonate: {user: 'jane', groups: ['devs']}});
  const credentials = (req) => Object.keys(req.headers)
    .filter((n) => n === 'authorization' || n.startsWith('impersonate-'));

  first.script({status: 307, headers: {Location: `${second.url}${ROUTES}`}});
  const away = await probe(desc(first.url));
  assert.equal(away.stderr, '');
  assert.equal(away.answer.status, 401);  // the other server got no credentials
  assert.equal(second.requests[0].method, 'POST');
  assert.equal(second.requests[0].text, BODY);
  assert.deepEqual(credentials(second.requests[0]), []);

  first.script({status: 303, headers: {Location: '/version'}});
  const same = await probe(desc(first.url));
  assert.equal(same.stderr, '');
  const followed = first.requests.at(-1);
  assert.equal(followed.method, 'GET');
  assert.equal(followed.path, '/version');
  assert.deepEqual(credentials(followed),
    ['impersonate-user', 'impersonate-group', 'authorization']);
  assert.equal(followed.headers['content-type'], undefined);

  const loop = Array.from({length: 11}, () => ({status: 302, headers: {Location: ROUTES}}));
  first.script(loop);
  failed(await probe(desc(first.url)), 'stopped after 10 redirects');
});

test('answers: body limit, bodies cut by the server, resets before the answer', async () => {
  const server = await h.startApiServer();
  const tls = {caFile: server.caFile};
  const big = 'x'.repeat(5000);

  server.script({status: 500, body: big, headers: {'Retry-After': '1'}});
  const limited = await probe({host: server.url, bearerToken: server.token, tls,
    request: {bodyLimit: 2048}});
  assert.equal(limited.stderr, '');
  assert.equal(limited.answer.status, 500);
  assert.equal(limited.answer.body, 'x'.repeat(2048));
  assert.equal(limited.answer.bodyError, null);

  server.script({status: 201, body: big, reset: 'middle'});
  const h2cut = await probe({host: server.url, bearerToken: server.token, tls});
  assert.equal(h2cut.stderr, '');
  assert.equal(h2cut.answer.status, 201);
  assert.equal(h2cut.answer.bodyStreamError, true);
  assert.match(h2cut.answer.bodyError, /^HTTP\/2 stream \d+ was not closed cleanly/);

  // HTTP/1.1 with a close inside the body. (A TCP reset there would race with the reading:
  // the kernel drops received but unread data when the reset arrives.)
  server.script({status: 201, body: big, reset: 'middle', graceful: true});
  const h1cut = await probe({host: server.url, bearerToken: server.token,
    tls: {...tls, nextProtos: ['http/1.1']}});
  assert.equal(h1cut.stderr, '');
  assert.equal(h1cut.answer.status, 201);
  assert.equal(h1cut.answer.body, 'x'.repeat(2500));
  assert.equal(h1cut.answer.bodyStreamError, false);
  assert.equal(h1cut.answer.bodyError, 'unexpected EOF');

  server.script({reset: 'before'});
  const before = await probe({host: server.url, bearerToken: CANARY,
    tls: {...tls, nextProtos: ['http/1.1']}});
  assert.equal(before.status, 2);
  assert.match(before.stderr,
    new RegExp(`^error: read tcp 127\\.0\\.0\\.1:\\d+->127\\.0\\.0\\.1:${server.port}: read: ` +
               'connection reset by peer\\n$'));
});

test('proxies of other kinds: https:// (TLS inside TLS), socks5:// (the proxy resolves)',
  async () => {
    const server = await h.startApiServer({certName: 'api.test'});
    const host = `https://api.test:${server.port}`;
    const tls = {caFile: server.caFile};

    // An https proxy is verified with the same CA; the server's TLS runs inside the tunnel,
    // with HTTP/2 to the server.
    const httpsProxy = await h.startProxy({tls: true, hosts: {'api.test': '127.0.0.1'},
      auth: 'pu:pp'});
    const viaHttps = await probe({host, bearerToken: server.token, tls,
      proxyUrl: httpsProxy.url.replace('https://', 'https://pu:pp@')});
    assert.equal(viaHttps.stderr, '');
    assert.equal(viaHttps.answer.status, 201);
    assert.equal(viaHttps.answer.protocol, 'HTTP/2');
    assert.equal(httpsProxy.connects.length, 1);
    assert.equal(httpsProxy.connects[0].target, `api.test:${server.port}`);
    assert.equal(httpsProxy.connects[0].headers['proxy-authorization'],
      'Basic ' + Buffer.from('pu:pp').toString('base64'));
    assert.equal(server.requests[0].headers['proxy-authorization'], undefined);
    const untrusted = await probe({host, bearerToken: CANARY,
      tls: {caData: fs.readFileSync(server.otherCaFile, 'utf8')}, proxyUrl: httpsProxy.url});
    failed(untrusted, 'proxyconnect tcp: tls: failed to verify certificate: x509: ' +
                      'certificate signed by unknown authority');

    // socks5: the name goes to the proxy, the proxy's user and password only to the proxy.
    const socks = await h.startSocksProxy({hosts: {'api.test': '127.0.0.1'}, auth: 'su:sp'});
    const viaSocks = await probe({host, bearerToken: server.token, tls,
      proxyUrl: `socks5://su:sp@127.0.0.1:${socks.port}`});
    assert.equal(viaSocks.stderr, '');
    assert.equal(viaSocks.answer.status, 409);
    assert.deepEqual(socks.connects.map((c) => [c.addressType, c.host, c.port, c.user]),
      [['domain', 'api.test', server.port, 'su']]);
    assert.equal(server.requests.length, 2);
    const refused = await probe({host, bearerToken: CANARY, tls,
      proxyUrl: `socks5://su:wrong@127.0.0.1:${socks.port}`});
    failed(refused, 'SOCKS5 proxy refused the user name and password');
    const unreachable = await probe({host: 'https://elsewhere.test:1', bearerToken: CANARY, tls,
      proxyUrl: `socks5://su:sp@127.0.0.1:${socks.port}`});
    failed(unreachable, 'SOCKS5 proxy could not connect to elsewhere.test:1: host unreachable');
    assert.equal(server.requests.length, 2);
  });

test('an http server through an http proxy: absolute form, the proxy\'s credentials',
  async () => {
    const plain = await h.startApiServer({tls: false});
    const proxy = await h.startProxy({auth: 'pu:pp'});
    const r = await probe({host: plain.url, proxyUrl: proxy.url.replace('http://', 'http://pu:pp@')});
    assert.equal(r.stderr, '');
    assert.equal(r.answer.status, 201);
    assert.equal(proxy.requests.length, 1);
    assert.equal(proxy.requests[0].url, `${plain.url}${ROUTES}`);
    assert.equal(plain.requests[0].headers['proxy-authorization'], undefined);
  });

test('one connection serves the repeated attempts where the server keeps it open',
  async (t) => {
    for (const c of [{name: 'HTTP/2', server: {}}, {name: 'HTTP/1.1', server: {http2: false}}]) {
      await t.test(c.name, async () => {
        const server = await h.startApiServer(c.server);
        const kubeconfig = h.writeKubeconfig(h.tmpDir(), h.kubeconfigFor(server));
        server.script([{status: 429, headers: {'Retry-After': '0'}, body: 'slow down'},
          {status: 503, headers: {'Retry-After': '0'}, body: 'later'}]);
        const r = await h.run(['--kubeconfig', kubeconfig]);
        assert.equal(r.stderr, '');
        assert.equal(r.status, 0);
        assert.deepEqual(server.requests.map((q) => q.connection), [1, 1, 1]);
      });
    }
  });

test('HTTP/2: a request the server refused unprocessed is sent again on a new connection',
  async (t) => {
    for (const refuse of ['stream', 'goaway']) {
      await t.test(refuse, async () => {
        const server = await h.startApiServer();
        server.script([{reset: 'before', refuse}, {reset: 'before', refuse}]);
        const r = await probe({host: server.url, bearerToken: server.token,
          tls: {caFile: server.caFile}});
        assert.equal(r.stderr, '');
        assert.equal(r.answer.status, 201);
        assert.deepEqual(server.requests.map((q) => [q.connection, q.status]),
          [[1, 'reset'], [2, 'reset'], [3, 201]]);
      });
    }

    // Refused again and again: a bounded number of times, then the refusal is the error.
    const server = await h.startApiServer();
    server.script(Array.from({length: 10}, () => ({reset: 'before', refuse: 'stream'})));
    const r = await probe({host: server.url, bearerToken: CANARY, tls: {caFile: server.caFile}});
    failed(r, 'HTTP/2 stream 1 was not closed cleanly: REFUSED_STREAM (err 7)');
    assert.equal(server.requests.length, 6);

    // Any other reset before the answer is not sent again.
    const other = await h.startApiServer();
    other.script({reset: 'before'});
    failed(await probe({host: other.url, bearerToken: CANARY, tls: {caFile: other.caFile}}),
      'HTTP/2 stream 1 was not closed cleanly: INTERNAL_ERROR (err 2)');
    assert.equal(other.requests.length, 1);
  });
