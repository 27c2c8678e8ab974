'use strict';
// How the run reads the server's answer to its create request: success, the outcome of each
// kind of failed answer, warnings, compressed and broken bodies. The answers are scripted on
// the local API server; each run makes exactly one request.
const test = require('node:test');
const assert = require('node:assert/strict');
const h = require('./lib/harness');
const {createdRoute, DECODE_STEP, abortText, setUp, assertResult} = require('./create_common');

const QUALIFIER = ' (post IngressRoutes.traefik.io)';
const ALREADY_EXISTS = h.statuses.alreadyExists('ingressroutes', 'traefik.io', 'maple-notes');

// A 502 page as a proxy in front of the API server writes it.
const GATEWAY_PAGE = '\n<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n' +
    '<body>\r\n<center><h1>502 Bad Gateway</h1></center>\r\n</body>\r\n</html>\r\n';

// Go's %q of a text; for these texts (ASCII, no "<>&" escaping needed) JSON writes the same.
const q = (text) => JSON.stringify(text);

test('the outcome of each kind of answer', async (t) => {
  const longPage = '<p>' + 'x'.repeat(3000) + '</p>';
  const cases = [
    {name: '201 with the route', answer: {status: 201, body: createdRoute()}, message: null},
    {name: '200 with the route and no Content-Type, read as JSON',
     answer: {status: 200, body: createdRoute(), contentType: null}, message: null},
    {name: '201 gzip-compressed', answer: {status: 201, body: createdRoute(), gzip: true},
     message: null},
    {name: '201 empty', answer: {status: 201},
     message: '0-length response with status code: 201 and content type: application/json',
     step: DECODE_STEP},
    {name: '201 empty with its own Content-Type',
     answer: {status: 201, body: '', contentType: 'application/yaml'},
     message: '0-length response with status code: 201 and content type: application/yaml',
     step: DECODE_STEP},
    {name: '200 HTML', answer: {status: 200, body: '<p>hi</p>', contentType: 'text/html; charset=utf-8'},
     message: 'serializer for text/html; charset=utf-8 doesn\'t exist', step: DECODE_STEP},
    {name: '201 holding a Status', answer: {status: 201, body: ALREADY_EXISTS},
     message: 'converting (publish-route/api/meta.Status) to ' +
              '(publish-route/api/types/v1alpha1.IngressRoute): unknown conversion',
     step: DECODE_STEP},
    {name: 'a Content-Type that does not parse',
     answer: {status: 201, body: createdRoute(), contentType: 'application/json;;'},
     message: 'Internal error occurred: mime: invalid media parameter', step: DECODE_STEP},
    {name: '409 Status', answer: {status: 409, body: ALREADY_EXISTS},
     message: 'ingressroutes.traefik.io "maple-notes" already exists'},
    {name: '409 Status gzip-compressed', answer: {status: 409, body: ALREADY_EXISTS, gzip: true},
     message: 'ingressroutes.traefik.io "maple-notes" already exists'},
    {name: '422 Status with a message of two lines',
     answer: {status: 422, body: h.statuses.badRequest('first line\nsecond line')},
     message: 'first line\nsecond line'},
    {name: '409 text/plain', answer: {status: 409, body: 'it exists'},
     message: 'the server reported a conflict' + QUALIFIER},
    {name: '500 boom', answer: {status: 500, body: 'boom\n'},
     message: 'an error on the server ("boom") has prevented the request from succeeding' +
              QUALIFIER},
    {name: '502 HTML', answer: {status: 502, body: GATEWAY_PAGE, contentType: 'text/html'},
     message: `an error on the server (${q(GATEWAY_PAGE.trim())}) has prevented the request ` +
              'from succeeding' + QUALIFIER},
    {name: '502 HTML cut at 2048 bytes', answer: {status: 502, body: longPage, contentType: 'text/html'},
     message: `an error on the server (${q(longPage.slice(0, 2048))}) has prevented the request ` +
              'from succeeding' + QUALIFIER},
    {name: '503 JSON that is not a Status', answer: {status: 503, body: {error: 'down'}},
     message: 'the server is currently unable to handle the request' + QUALIFIER},
    {name: '418 without body', answer: {status: 418},
     message: 'the server responded with the status code 418 but did not return more information' +
              QUALIFIER},
    {name: '404 without Status', answer: {status: 404, body: '404 page not found\n'},
     message: 'the server could not find the requested resource' + QUALIFIER},
    {name: '403 text keeps the server\'s words', answer: {status: 403, body: 'go away\n'},
     message: 'go away' + QUALIFIER},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const {server, kubeconfig, run} = await setUp();
      server.script(c.answer);
      assertResult(await run(), c.message === null ? 0 : 2,
                   c.message === null ? '' : abortText(c.message, kubeconfig, c.step));
      assert.equal(server.requests.length, 1);
    });
  }
});

test('a cluster without the route types gives the server\'s NotFound message', async () => {
  const {kubeconfig, run} = await setUp({served: false});
  assertResult(await run(), 2, abortText('the server could not find the requested resource',
                                         kubeconfig));
});

test('a body that breaks off', async (t) => {
  await t.test('HTTP/1.1: unexpected error, with an error line', async () => {
    const {server, kubeconfig, run} = await setUp({http2: false});
    server.script({status: 201, body: createdRoute(), reset: 'middle'});
    const r = await run();
    const lines = h.stderrLines(r.stderr);
    const cause = 'read tcp 127\\.0\\.0\\.1:\\d+->127\\.0\\.0\\.1:\\d+: read: connection reset by peer';
    assert.match(lines[0], h.logLine('E', new RegExp(
        `"Unexpected error when reading response body" err="${cause}"`)));
    const message = h.panicText(r.stderr);
    assert.match(message, new RegExp('^unexpected error when reading response body. Please retry. ' +
                                     `Original error: ${cause}$`));
    assertResult(r, 2, lines[0] + '\n' + abortText(message, kubeconfig));
  });

  await t.test('HTTP/2: stream error', async () => {
    const {server, kubeconfig, run} = await setUp();
    server.script({status: 201, body: createdRoute(), reset: 'middle'});
    const r = await run();
    const message = h.panicText(r.stderr);
    // The cause is the HTTP/2 layer's own wording.
    assert.match(message, /^stream error when reading response body, may be caused by closed connection\. Please retry\. Original error: .*INTERNAL_ERROR.*$/);
    assertResult(r, 2, abortText(message, kubeconfig));
  });

  await t.test('gzip that is not gzip', async () => {
    const {server, kubeconfig, run} = await setUp();
    server.script({status: 201, body: createdRoute(), gzip: 'invalid'});
    const r = await run();
    const lines = h.stderrLines(r.stderr);
    assert.match(lines[0], h.logLine('E', /"Unexpected error when reading response body" err=".+"/));
    const message = h.panicText(r.stderr);
    assert.match(message,
                 /^unexpected error when reading response body\. Please retry\. Original error: .+$/);
    assertResult(r, 2, lines[0] + '\n' + abortText(message, kubeconfig));
  });
});

test('server warnings', async (t) => {
  const warn = (text) => h.logLine('I', `"Warning: ${text}"`);
  const cases = [
    {name: '299', warning: '299 - "field spec.x is deprecated"', lines: [warn('field spec.x is deprecated')]},
    {name: '199 is ignored', warning: '199 - "misc warning"', lines: []},
    {name: 'malformed', warning: '299 - field spec.x is deprecated', lines: []},
    {name: 'several, up to the first malformed one',
     warning: ['299 api "one, with a comma", 199 - "skipped", 299 - "two" "Mon, 01 Jan 2024 00:00:00 GMT"',
               '299 - "=?utf-8?q?caf=C3=A9?=", 2990 - "bad", 299 - "never"',
               '299 - "quoted \\"word\\""'],
     lines: [warn('one, with a comma'), warn('two'), warn('café'), warn('quoted \\"word\\"')]},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const {server, run} = await setUp();
      server.script({status: 201, body: createdRoute(), headers: {Warning: c.warning}});
      const r = await run();
      assert.equal(r.status, 0);
      const lines = h.stderrLines(r.stderr);
      assert.equal(lines.length, c.lines.length, r.stderr);
      c.lines.forEach((re, i) => assert.match(lines[i], re));
    });
  }

  await t.test('warnings come before the abort message', async () => {
    const {server, kubeconfig, run} = await setUp();
    server.script({status: 409, body: ALREADY_EXISTS,
                   headers: {Warning: '299 - "spec.routes[0].priority is ignored"'}});
    const r = await run();
    const lines = h.stderrLines(r.stderr);
    assert.match(lines[0], warn('spec.routes[0].priority is ignored'));
    assertResult(r, 2, lines[0] + '\n' +
                 abortText('ingressroutes.traefik.io "maple-notes" already exists', kubeconfig));
  });

  await t.test('a failed answer without decoder reports none', async () => {
    const {server, kubeconfig, run} = await setUp();
    server.script({status: 500, body: 'boom', headers: {Warning: '299 - "unseen"'}});
    assertResult(await run(), 2, abortText(
        'an error on the server ("boom") has prevented the request from succeeding' + QUALIFIER,
        kubeconfig));
  });
});
