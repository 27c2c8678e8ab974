'use strict';
// The whole run against the local API server: the create request as the server receives it,
// where the request goes for each form of the kubeconfig's server, what a second run and an
// unreachable server give, and the CBOR switches.
const test = require('node:test');
const assert = require('node:assert/strict');
const h = require('./lib/harness');
const {CREATE_PATH, ROUTE_BODY, createdRoute, abortText, setUp, assertResult} =
    require('./create_common');

const USER_AGENT = 'xyz/v0.0.0 (linux/amd64) kubernetes/$Format';

test('publishes the route with one exact create request and prints nothing', async (t) => {
  const cases = [
    {name: 'TLS with HTTP/2', server: {}, protocol: 'HTTP/2', auth: true},
    {name: 'TLS with HTTP/1.1', server: {http2: false}, protocol: 'HTTP/1.1', auth: true},
    // An http server gets no credentials from the kubeconfig.
    {name: 'plain HTTP', server: {tls: false}, protocol: 'HTTP/1.1', auth: false},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const {server, run} = await setUp(c.server);
      assertResult(await run({argv0: './bin/xyz'}), 0, '');

      assert.equal(server.requests.length, 1);
      const req = server.requests[0];
      assert.equal(req.protocol, c.protocol);
      assert.equal(req.method, 'POST');
      assert.equal(req.url, CREATE_PATH);
      const want = {
        'accept-encoding': 'gzip',
        'accept': 'application/json, */*',
        'content-type': 'application/json',
        'user-agent': USER_AGENT,
        'content-length': String(Buffer.byteLength(ROUTE_BODY)),
      };
      if (c.auth) want.authorization = 'Bearer ' + server.token;
      if (c.protocol === 'HTTP/1.1') want.host = server.url.replace(/^https?:\/\//, '');
      assert.deepEqual(req.headers, want);
      assert.equal(req.text, ROUTE_BODY);

      const stored = server.route('default', 'maple-notes');
      assert.ok(stored, 'the server holds the route');
      assert.deepEqual(stored.spec, JSON.parse(ROUTE_BODY).spec);
    });
  }
});

test('a second run is refused with the server\'s own message', async () => {
  const {server, kubeconfig, run} = await setUp();
  assertResult(await run(), 0, '');
  assertResult(await run(), 2, abortText(
      'ingressroutes.traefik.io "maple-notes" already exists', kubeconfig));
  assert.equal(server.requests.length, 2);
  assert.equal(server.requests[1].status, 409);
});

test('the kubeconfig server decides scheme, host and path prefix', async (t) => {
  const cases = [
    // host:port without a scheme speaks plain HTTP (and sends no credentials).
    {name: 'host:port', server: {tls: false}, url: (s) => `127.0.0.1:${s.port}`, path: CREATE_PATH},
    {name: 'http URL', server: {tls: false}, url: (s) => s.url, path: CREATE_PATH},
    {name: 'https URL', server: {}, url: (s) => s.url, path: CREATE_PATH},
    {name: 'https URL with a path prefix', server: {}, url: (s) => s.url + '/prefix',
     path: '/prefix' + CREATE_PATH, script: true},
    {name: 'prefix with a trailing slash', server: {tls: false}, url: (s) => s.url + '/a/b/',
     path: '/a/b' + CREATE_PATH, script: true},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const server = await h.startApiServer(c.server);
      // The server itself serves no prefix; the scripted answer stands in for one that does.
      if (c.script) server.script({status: 201, body: createdRoute()});
      const kubeconfig = h.writeKubeconfig(
          h.tmpDir(), h.kubeconfigFor(server, {cluster: {server: c.url(server)}}));
      assertResult(await h.run(['--kubeconfig', kubeconfig]), 0, '');
      assert.equal(server.requests.length, 1);
      assert.equal(server.requests[0].url, c.path);
      assert.equal(server.requests[0].tls, c.server.tls !== false);
    });
  }
});

test('a server without a scheme but with a path cannot be used', async () => {
  const server = await h.startApiServer({tls: false});
  const host = `127.0.0.1:${server.port}/prefix`;
  const kubeconfig = h.writeKubeconfig(h.tmpDir(), h.kubeconfigFor(server, {cluster: {server: host}}));
  assertResult(await h.run(['--kubeconfig', kubeconfig]), 2, abortText(
      `host must be a URL or a host:port pair: "${host}"`, kubeconfig, '7 (make the route client)'));
  assert.equal(server.connections, 0);
});

test('a bare host name is reached over plain HTTP on port 80', async () => {
  // In a private network namespace nothing listens on port 80, so the dial is refused.
  const kubeconfig = h.writeKubeconfig(h.tmpDir(), {
    apiVersion: 'v1', kind: 'Config', 'current-context': 'c',
    clusters: [{name: 'c', cluster: {server: 'localhost'}}],
    users: [{name: 'u', user: {}}],
    contexts: [{name: 'c', context: {cluster: 'c', user: 'u'}}],
  });
  const script = 'ip link set lo up && exec "$0" "$@"';
  const r = await h.run(['--net', '/bin/sh', '-c', script, h.binary, '--kubeconfig', kubeconfig],
                        {bin: '/usr/bin/unshare'});
  assertResult(r, 2, abortText(
      `Post "http://localhost${CREATE_PATH}": dial tcp [::1]:80: connect: connection refused`,
      kubeconfig));
});

test('an error without answer ends the call at once', async (t) => {
  await t.test('refused connection', async () => {
    // Port 1 (tcpmux), which no test listens on. A port freed a moment before could be taken
    // by a server of a test running beside this one, which then answered.
    const port = 1;
    const server = await h.startApiServer();
    const url = `https://127.0.0.1:${port}`;
    const kubeconfig = h.writeKubeconfig(h.tmpDir(), h.kubeconfigFor(server, {cluster: {server: url}}));
    assertResult(await h.run(['--kubeconfig', kubeconfig]), 2, abortText(
        `Post "${url}${CREATE_PATH}": dial tcp 127.0.0.1:${port}: connect: connection refused`,
        kubeconfig));
  });

  await t.test('connection reset before the answer', async () => {
    const {server, kubeconfig, run} = await setUp({http2: false});
    server.script([{reset: 'before'}, {reset: 'before'}]);
    const r = await run();
    const message = h.panicText(r.stderr);
    const url = (server.url + CREATE_PATH).replace(/[.]/g, "\\.");
    assert.match(message, new RegExp(`^Post "${url}": read tcp ` +
                                     '127\\.0\\.0\\.1:\\d+->127\\.0\\.0\\.1:\\d+: read: connection reset by peer$'));
    assertResult(r, 2, abortText(message, kubeconfig));
    assert.equal(server.requests.length, 1, 'a POST is never sent again after an error');
  });
});

test('the CBOR switches', async (t) => {
  await t.test('both on: nothing is sent', async () => {
    const {server, kubeconfig, run} = await setUp();
    const env = {KUBE_FEATURE_ClientsAllowCBOR: 'true', KUBE_FEATURE_ClientsPreferCBOR: 'true'};
    assertResult(await run({env}), 2,
                 abortText('no serializers registered for application/cbor', kubeconfig));
    assert.equal(server.connections, 0);
  });

  for (const env of [{KUBE_FEATURE_ClientsAllowCBOR: 'true'},
    {KUBE_FEATURE_ClientsPreferCBOR: '1'},
    {KUBE_FEATURE_ClientsAllowCBOR: 'true', KUBE_FEATURE_ClientsPreferCBOR: 'false'}]) {
    await t.test(`${JSON.stringify(env)}: JSON as always`, async () => {
      const {server, run} = await setUp();
      assertResult(await run({env}), 0, '');
      assert.equal(server.requests[0].headers['content-type'], 'application/json');
      assert.equal(server.requests[0].text, ROUTE_BODY);
    });
  }

  await t.test('bad values are logged and leave the switch off', async () => {
    const {server, run} = await setUp();
    const r = await run({env: {
      KUBE_FEATURE_ClientsAllowCBOR: 'yes', KUBE_FEATURE_ClientsPreferCBOR: 'true',
      KUBE_FEATURE_WatchListClient: '',
    }});
    assert.equal(r.status, 0);
    const gate = (name, value) => h.logLine('E',
        `"Unhandled Error" err="cannot set feature gate \\"${name}\\" to \\"${value}\\", due to ` +
        `strconv.ParseBool: parsing \\"${value}\\": invalid syntax"`);
    const lines = h.stderrLines(r.stderr);
    assert.equal(lines.length, 2, r.stderr);
    assert.match(lines[0], gate('ClientsAllowCBOR', 'yes'));
    assert.match(lines[1], gate('WatchListClient', ''));
    assert.equal(server.requests[0].headers['content-type'], 'application/json');
  });
});
