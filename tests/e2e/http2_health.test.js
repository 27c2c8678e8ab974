'use strict';
// HTTP/2 connection health: a connection that receives nothing for the read-idle time is
// probed with a PING, and closed when no acknowledgement comes within the ping time. The
// variables set the times on the route client's own transport (a CA in the kubeconfig). What a
// real process alone shows is here: the variables reach the connection, and pings go to a real
// server and its acknowledgements are seen. The timers themselves (the default 30 s and 15 s,
// pings answered and unanswered, input after a connection error) are unit-tested against a fake
// clock (src/http/h2_connection_test.cc, src/cluster/settings/transport_settings_test.cc).
const test = require('node:test');
const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const path = require('node:path');
const readline = require('node:readline');
const h = require('./lib/harness');
const {certificates} = require('../apiserver/certs');
const {CREATE_PATH, createdRoute, abortText, setUp, assertResult} = require('./create_common');

// Starts the frozen server of lib/frozen_h2_server.js; it ends by itself.
async function startFrozenServer(freezeMs) {
  const certs = await certificates();
  const child = childProcess.spawn(process.execPath,
    [path.join(__dirname, 'lib', 'frozen_h2_server.js'), certs.server.keyFile,
     certs.server.certFile, String(freezeMs)],
    {stdio: ['ignore', 'pipe', 'inherit']});
  test.after(() => child.kill('SIGKILL'));
  const [line] = await readline.createInterface({input: child.stdout})[Symbol.asyncIterator]()
    .next().then((r) => [r.value]);
  const {port} = JSON.parse(line);
  return {url: `https://127.0.0.1:${port}`, caFile: certs.ca.certFile};
}

test('a server that goes silent after the request: ping, no answer, the run ends', async () => {
  const server = await startFrozenServer(10000);
  const kubeconfig = h.writeKubeconfig(h.tmpDir(), {
    apiVersion: 'v1', kind: 'Config', 'current-context': 'c',
    clusters: [{name: 'c', cluster: {server: server.url, 'certificate-authority': server.caFile}}],
    users: [{name: 'c', user: {token: 'admin-token'}}],
    contexts: [{name: 'c', context: {cluster: 'c', user: 'c'}}],
  });
  // One second without input, then one second for the PING's answer: about two seconds in all.
  // The run is killed after four, which the test counts as a failure.
  const r = await h.run(['--kubeconfig', kubeconfig], {timeoutMs: 4000, env: {
    HTTP2_READ_IDLE_TIMEOUT_SECONDS: '1', HTTP2_PING_TIMEOUT_SECONDS: '1'}});
  assertResult(r, 2, abortText(
      `Post "${server.url}${CREATE_PATH}": http2: client connection lost`, kubeconfig));
});

test('a slow answer on a live connection: pings are answered and the run succeeds', async () => {
  const {server, run} = await setUp();
  const pings = [];
  server.server.on('session', (session) => session.on('ping', (payload) => pings.push(payload)));
  // A ping after one second without input, answered by node's HTTP/2 server; the answer follows.
  server.script({status: 201, body: createdRoute(), delayMs: 1500});
  const r = await run({env: {HTTP2_READ_IDLE_TIMEOUT_SECONDS: '1', HTTP2_PING_TIMEOUT_SECONDS: '1'}});
  assertResult(r, 0, '');
  assert.ok(pings.length >= 1, `pings seen: ${pings.length}`);
  assert.equal(server.requests.length, 1);
});
