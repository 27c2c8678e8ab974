'use strict';
// Many runs at once against one API server: the server creates the route for exactly one of
// them, and every other run aborts with the server's own AlreadyExists message and nothing else.
const test = require('node:test');
const assert = require('node:assert/strict');
const h = require('./lib/harness');
const {CREATE_PATH, ROUTE_BODY, abortText, setUp} = require('./create_common');

const RUNS = 100;

test('100 runs started at once: one creates the route, 99 are refused', async () => {
  const {server, kubeconfig, run} = await setUp();
  const results = await Promise.all(Array.from({length: RUNS}, () => run({timeoutMs: 120000})));

  const refused = abortText(
      h.statuses.alreadyExists('ingressroutes', 'traefik.io', 'maple-notes').message, kubeconfig);
  const created = results.filter((r) => r.status === 0);
  assert.equal(created.length, 1);
  assert.equal(created[0].stderr, '');
  for (const r of results) {
    assert.equal(r.timedOut, false);
    assert.equal(r.stdout, '');
    if (r.status !== 0) {
      assert.equal(r.stderr, refused);
      assert.equal(r.status, 2);
    }
  }

  // One create request per run, each the same, and exactly one of them answered with 201.
  assert.equal(server.requests.length, RUNS);
  for (const request of server.requests) {
    assert.equal(request.method, 'POST');
    assert.equal(request.path, CREATE_PATH);
    assert.equal(request.text, ROUTE_BODY);
  }
  assert.deepEqual(server.requests.map((r) => r.status).sort(),
                   [201, ...Array(RUNS - 1).fill(409)]);
  assert.equal(server.routes().length, 1);
});
