'use strict';
// When the create request is sent again: throttled and failing answers with Retry-After, at
// most ten repetitions, and the per-host backoff of KUBE_CLIENT_BACKOFF_BASE/_DURATION. The
// spacing of the attempts is read loosely from the server's request log. Real waits are kept to
// what shows that a real run sleeps; the waits' lengths and counts are unit-tested with a fake
// clock (src/cluster/call/request_test.cc, backoff_test.cc).
const test = require('node:test');
const assert = require('node:assert/strict');
const h = require('./lib/harness');
const {CREATE_PATH, ROUTE_BODY, abortText, setUp, assertResult} = require('./create_common');

const QUALIFIER = ' (post IngressRoutes.traefik.io)';
const UNAVAILABLE = 'the server is currently unable to handle the request' + QUALIFIER;
const TOO_MANY = 'the server has received too many requests and has asked us to try again later' +
                 QUALIFIER;

// Milliseconds between the arrivals of the requests.
function gaps(server) {
  return server.requests.slice(1).map((r, i) => r.time - server.requests[i].time);
}

function repeat(n, answer) {
  return Array.from({length: n}, () => answer);
}

test('503 with Retry-After is sent eleven times, a second apart for Retry-After: 1', async () => {
  const {server, kubeconfig, run} = await setUp();
  const repeated = {status: 503, body: 'x'.repeat(5000), headers: {
    'Retry-After': '0', 'Warning': '299 - "from a repeated answer"'}};
  const waited = {...repeated, headers: {...repeated.headers, 'Retry-After': '1'}};
  // Ten repetitions, the first after a real second; the eleventh answer is final.
  server.script([waited, ...repeat(9, repeated),
    {status: 503, body: {error: 'down'}, headers: {'Retry-After': '1', 'Warning': '299 - "final"'}}]);
  const r = await run();

  assert.equal(server.requests.length, 11);
  const [first, ...rest] = gaps(server);
  assert.ok(first >= 900 && first < 5000, `gaps ${gaps(server)}`);
  for (const gap of rest) assert.ok(gap < 900, `gaps ${gaps(server)}`);
  for (const req of server.requests) {
    assert.equal(req.url, CREATE_PATH);
    assert.equal(req.text, ROUTE_BODY);
  }
  // Only the final answer counts, its warnings included.
  const lines = h.stderrLines(r.stderr);
  assert.match(lines[0], h.logLine('I', '"Warning: final"'));
  assertResult(r, 2, lines[0] + '\n' + abortText(UNAVAILABLE, kubeconfig));
});

test('which answers are sent again', async (t) => {
  const cases = [
    {name: 'Retry-After: 0 repeats at once until the server creates the route',
     answers: [{status: 429, headers: {'Retry-After': '0'}},
       {status: 500, body: 'boom', headers: {'Retry-After': '0'}}],
     requests: 3, message: null},
    {name: '429 without Retry-After is final', answers: [{status: 429}], requests: 1,
     message: TOO_MANY},
    {name: 'a date in Retry-After is final',
     answers: [{status: 503, headers: {'Retry-After': 'Wed, 21 Oct 2015 07:28:00 GMT'}}],
     requests: 1, message: UNAVAILABLE},
    {name: 'a 4xx with Retry-After is final',
     answers: [{status: 409, body: 'taken', headers: {'Retry-After': '0'}}], requests: 1,
     message: 'the server reported a conflict' + QUALIFIER},
    {name: 'the eleventh answer is final even with Retry-After',
     answers: repeat(12, {status: 429, headers: {'Retry-After': '0'}}), requests: 11,
     message: TOO_MANY},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const {server, kubeconfig, run} = await setUp();
      server.script(c.answers);
      assertResult(await run(), c.message === null ? 0 : 2,
                   c.message === null ? '' : abortText(c.message, kubeconfig));
      assert.equal(server.requests.length, c.requests);
      if (c.message === null) assert.ok(server.route('default', 'maple-notes'));
    });
  }
});

test('the per-host backoff doubles up to its largest delay', async (t) => {
  // Two repetitions show the variables at work: 1 s, then 2 s (the largest delay). That the
  // delay then stays at 2 s is unit-tested (src/cluster/call/backoff_test.cc).
  const answers = repeat(2, {status: 503, headers: {'Retry-After': '0'}});
  await t.test('with both variables', async () => {
    const {server, run} = await setUp();
    server.script(answers);
    assertResult(await run({env: {KUBE_CLIENT_BACKOFF_BASE: '1', KUBE_CLIENT_BACKOFF_DURATION: '2'}}),
                 0, '');
    assert.equal(server.requests.length, 3);
    const [first, second] = gaps(server);
    assert.ok(first >= 900 && first < 1900 && second >= 1900, `gaps ${gaps(server)}`);
  });

  for (const env of [{KUBE_CLIENT_BACKOFF_BASE: '1'},
    {KUBE_CLIENT_BACKOFF_BASE: '1', KUBE_CLIENT_BACKOFF_DURATION: '2s'}]) {
    await t.test(`none with ${JSON.stringify(env)}`, async () => {
      const {server, run} = await setUp();
      server.script(answers);
      assertResult(await run({env}), 0, '');
      assert.equal(server.requests.length, 3);
      for (const gap of gaps(server)) assert.ok(gap < 900, `gaps ${gaps(server)}`);
    });
  }
});
