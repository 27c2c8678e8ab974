'use strict';
// Hostile peers and inputs: the local API server answers with broken or oversized HTTP, bodies
// that are cut, corrupt, huge or nested 100,000 deep, texts holding invalid UTF-8 and NUL
// bytes; the kubeconfig and the credential plugin's answer are deep, huge or not UTF-8. Every
// run must end in an abort (status 2) that names the cause on one line, without a crash, a
// sanitizer report or a hang; the server gets exactly the one create request, never a retry.
const test = require('node:test');
const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./lib/harness');
const {CREATE_PATH, ROUTE_BODY, createdRoute, DECODE_STEP, abortText, setUp} =
    require('./create_common');

const DEEP = 100000;
const MiB = 1 << 20;
const QUALIFIER = ' (post IngressRoutes.traefik.io)';
const LOAD_STEP = '4 (load the client settings)';

// The run's standard error as bytes, for texts that are not valid UTF-8 (the harness decodes
// standard error as UTF-8, which would hide which bytes were written). Asynchronous, so the
// in-process server keeps answering.
function runRaw(args) {
  return new Promise((resolve, reject) => {
    const child = childProcess.spawn(h.binary, args, {
      env: {PATH: process.env.PATH}, cwd: h.tmpDir(), stdio: ['ignore', 'pipe', 'pipe'],
    });
    const timer = setTimeout(() => child.kill('SIGKILL'), 60000);
    const out = [];
    const err = [];
    child.stdout.on('data', (d) => out.push(d));
    child.stderr.on('data', (d) => err.push(d));
    child.on('error', reject);
    child.on('close', (status, signal) => {
      clearTimeout(timer);
      resolve({status, signal, stdout: Buffer.concat(out), stderr: Buffer.concat(err)});
    });
  });
}

// The one request of a run, as the create call sends it.
function assertOneCreate(server) {
  assert.equal(server.requests.length, 1);
  const [request] = server.requests;
  assert.equal(request.method, 'POST');
  assert.equal(request.path, CREATE_PATH);
  assert.equal(request.text, ROUTE_BODY);
}

function assertAbort(r, stderr) {
  assert.equal(r.timedOut, false);
  assert.equal(r.signal, null);
  assert.equal(r.stdout, '');
  assert.equal(r.stderr, stderr);
  assert.equal(r.status, 2);
}

test('broken HTTP from the server ends the run with the cause', async (t) => {
  const post = (server, cause) => `Post "${server.url}${CREATE_PATH}": ${cause}`;
  const cases = [
    {name: 'a status line that is not HTTP', http2: false,
     answer: {raw: 'HTTP/1.1 abc\r\n\r\n'},
     message: (s) => post(s, 'Unsupported HTTP version in response')},
    // The head of an answer is capped at 1 MiB (limits.test.js has the HTTP/2 case).
    {name: 'a header of 1 MiB over HTTP/1.1', http2: false,
     answer: {raw: `HTTP/1.1 201 Created\r\nX-Big: ${'a'.repeat(MiB)}\r\nContent-Length: 0\r\n\r\n`},
     message: (s) => post(s, 'server response headers exceeded 1048576 bytes')},
    // node's HTTP/2 server refuses to send a head that large: it resets the stream.
    {name: 'a header of 1 MiB over HTTP/2', http2: true,
     answer: {status: 201, headers: {'x-big': 'a'.repeat(MiB)}, body: createdRoute()},
     message: (s) => post(s, 'HTTP/2 stream 1 was not closed cleanly: FRAME_SIZE_ERROR (err 6)')},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const {server, kubeconfig, run} = await setUp({http2: c.http2});
      server.script(c.answer);
      assertAbort(await run(), abortText(c.message(server), kubeconfig));
      assertOneCreate(server);
    });
  }
});

test('a body that cannot be read whole ends the run with the cause', async (t) => {
  const readError = 'unexpected error when reading response body. Please retry. Original error: ';
  const cases = [
    {name: 'a chunked body cut short', http2: false,
     answer: {raw: 'HTTP/1.1 201 Created\r\nContent-Type: application/json\r\n' +
                   'Transfer-Encoding: chunked\r\n\r\n10\r\n{"kind":"Ingress\r\n5\r\nRou'},
     cause: 'unexpected EOF'},
    {name: 'a gzip body that is not gzip', http2: true,
     answer: {status: 201, body: createdRoute(), gzip: 'invalid'},
     cause: 'Error while processing content unencoding: incorrect header check'},
    // The reset's text names both socket addresses; only its form is known beforehand.
    {name: 'a connection reset in the middle of the body (HTTP/1.1)', http2: false,
     answer: {status: 201, body: createdRoute(), reset: 'middle'},
     cause: /^read tcp 127\.0\.0\.1:\d+->127\.0\.0\.1:\d+: read: connection reset by peer$/},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const {server, kubeconfig, run} = await setUp({http2: c.http2});
      server.script(c.answer);
      const r = await run();
      const lines = h.stderrLines(r.stderr);
      let cause = c.cause;
      if (cause instanceof RegExp) {
        cause = (lines[1] || '').replace(/^panic: .*Original error: /, '');
        assert.match(cause, c.cause);
      }
      assert.match(lines[0], h.logLine('E', `"Unexpected error when reading response body" ` +
                                            `err=${JSON.stringify(cause)}`));
      assertAbort(r, lines[0] + '\n' + abortText(readError + cause, kubeconfig));
      assertOneCreate(server);
    });
  }

  await t.test('an HTTP/2 stream reset in the middle of the body', async () => {
    const {server, kubeconfig, run} = await setUp();
    server.script({status: 201, body: createdRoute(), reset: 'middle'});
    assertAbort(await run(), abortText(
        'stream error when reading response body, may be caused by closed connection. Please ' +
        'retry. Original error: HTTP/2 stream 1 was not closed cleanly: INTERNAL_ERROR (err 2)',
        kubeconfig));
    assertOneCreate(server);
  });
});

test('huge and deeply nested answers are refused without exhausting the stack', async (t) => {
  const huge = Buffer.alloc(64 * MiB, 'x');
  const hugeJson = Buffer.concat([Buffer.from('{"kind":"IngressRoute","x":"'), huge]);
  const cases = [
    {name: '64 MiB of text with status 500',
     answer: {status: 500, body: huge},
     message: `an error on the server ("${'x'.repeat(2048)}") has prevented the request from ` +
              'succeeding' + QUALIFIER},
    {name: '64 MiB of JSON that never ends, gzip-compressed',
     answer: {status: 201, body: hugeJson, contentType: 'application/json', gzip: true},
     message: `couldn't get version/kind; json parse error: invalid JSON at offset ` +
              `${hugeJson.length}: unexpected end of input`, step: DECODE_STEP},
    {name: 'a route nested 100,000 deep',
     answer: {status: 201, body: '['.repeat(DEEP) + ']'.repeat(DEEP), contentType: 'application/json'},
     message: "couldn't get version/kind; json parse error: invalid JSON at offset 10000: " +
              'nesting deeper than 10000 levels', step: DECODE_STEP},
    {name: 'a Status nested 100,000 deep',
     answer: {status: 409, body: '{"a":'.repeat(DEEP) + '1' + '}'.repeat(DEEP),
              contentType: 'application/json'},
     message: 'the server reported a conflict' + QUALIFIER},
    {name: 'YAML nested 100,000 deep',
     answer: {status: 201, body: '['.repeat(DEEP) + ']'.repeat(DEEP), contentType: 'application/yaml'},
     message: "couldn't get version/kind; json parse error: yaml: line 1: document nests " +
              'collections deeper than 500 levels', step: DECODE_STEP},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const {server, kubeconfig, run} = await setUp();
      server.script(c.answer);
      assertAbort(await run(), abortText(c.message, kubeconfig, c.step));
      assertOneCreate(server);
    });
  }
});

test('invalid UTF-8 and NUL bytes from the server', async (t) => {
  await t.test('a Status message is passed on byte for byte', async () => {
    const {server, kubeconfig} = await setUp();
    const message = Buffer.from('refused \xff\xfe with a NUL \x00 inside', 'latin1');
    server.script({status: 409, contentType: 'application/json', body: Buffer.concat([
      Buffer.from('{"kind":"Status","apiVersion":"v1","status":"Failure","code":409,"message":"'),
      Buffer.from('refused \xff\xfe with a NUL \\u0000 inside', 'latin1'), Buffer.from('"}')])});
    const r = await runRaw(['--kubeconfig', kubeconfig]);
    assert.equal(r.status, 2);
    assert.equal(r.stdout.length, 0);
    const trace = abortText('@', kubeconfig).split('@')[1];
    assert.deepEqual(r.stderr, Buffer.concat([Buffer.from('panic: '), message, Buffer.from(trace)]));
    assertOneCreate(server);
  });

  await t.test('a text body is quoted with escapes', async () => {
    const {server, kubeconfig, run} = await setUp();
    server.script({status: 500, body: Buffer.from('boom \xff\xfe and \x00 and \x1b[31m', 'latin1')});
    assertAbort(await run(), abortText(
        'an error on the server ("boom \\xff\\xfe and \\x00 and \\x1b[31m") has prevented the ' +
        'request from succeeding' + QUALIFIER, kubeconfig));
    assertOneCreate(server);
  });

  await t.test('warnings that are not clean UTF-8 text are dropped', async () => {
    const {server, run} = await setUp();
    server.script({status: 201, body: createdRoute(), headers: {Warning: [
      '299 - "bad \xff\xfe bytes"',
      '299 - "=?utf-8?b?/w==?="',             // decodes to a byte that is not UTF-8
      '299 - "=?utf-8?q?red_=1B[31m_text?="',  // decodes to an escape sequence
      '299 - "=?utf-8?q?caf=C3=A9?="',
    ]}});
    const r = await run();
    assert.equal(r.status, 0, r.stderr);
    const lines = h.stderrLines(r.stderr);
    assert.equal(lines.length, 1, r.stderr);
    assert.match(lines[0], h.logLine('I', '"Warning: café"'));
    assertOneCreate(server);
  });
});

test('hostile kubeconfig files end the load with the cause', async (t) => {
  const loadError = (file, cause) => `error loading config file ${JSON.stringify(file)}: ${cause}`;
  const tooDeep = (line) => `yaml: line ${line}: document nests collections deeper than 500 levels`;
  const noConfig = 'invalid configuration: no configuration has been provided, try setting ' +
                   'KUBERNETES_MASTER environment variable';
  const cases = [
    {name: 'flow sequences 100,000 deep',
     content: 'clusters: ' + '['.repeat(DEEP) + ']'.repeat(DEEP) + '\n',
     message: (f) => loadError(f, tooDeep(1))},
    {name: 'block sequences 100,000 deep', content: 'clusters:\n' + '- '.repeat(DEEP) + 'x\n',
     message: (f) => loadError(f, tooDeep(2))},
    {name: 'JSON objects 100,000 deep',
     content: '{"clusters":' + '{"a":'.repeat(DEEP) + '1' + '}'.repeat(DEEP) + '}',
     message: (f) => loadError(f, tooDeep(1))},
    {name: '50 MiB in one value', content: 'padding: ' + 'a'.repeat(50 * MiB) + '\n',
     message: () => noConfig},
    {name: 'nothing but bytes that are not UTF-8',
     content: Buffer.from(Array.from({length: 4096}, (_, i) => 0x80 + ((i * 37) % 128))),
     message: (f) => loadError(f, 'yaml: line 1: invalid leading UTF-8 octet')},
    {name: 'a name with a byte that is not UTF-8',
     content: Buffer.from('clusters: []\ncurrent-context: "a\xffb"\n', 'latin1'),
     message: (f) => loadError(f, 'yaml: line 2: invalid leading UTF-8 octet')},
    {name: 'a few aliases of a long text that stand for gigabytes',
     content: [`a: &a ${'x'.repeat(60000)}`, `b: &b [${Array(10).fill('*a')}]`,
               ...['c', 'd', 'e', 'f'].map((x, i) => `${x}: &${x} [${Array(10).fill('*' + 'bcde'[i])}]`),
               'clusters: [{name: c, cluster: {extensions: [{name: e, extension: *f}]}}]'].join('\n'),
     message: (f) => loadError(f, 'yaml: line 5: document contains excessive aliasing')},
    {name: 'a NUL byte', content: Buffer.from('current-context: a\x00b\n', 'latin1'),
     message: (f) => loadError(f, 'yaml: line 1: control characters are not allowed')},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const kubeconfig = h.writeKubeconfig(h.tmpDir(), c.content);
      assertAbort(await h.run(['--kubeconfig', kubeconfig], {timeoutMs: 120000}),
                  abortText(c.message(kubeconfig), kubeconfig, LOAD_STEP));
    });
  }

  await t.test('names with control characters are shown byte for byte', async () => {
    // Escapes are the only way to them: the text of the file itself must be clean UTF-8.
    const kubeconfig = h.writeKubeconfig(h.tmpDir(), 'current-context: "\\e\\0x\\xff"\n');
    const r = await runRaw(['--kubeconfig', kubeconfig]);
    assert.equal(r.status, 2);
    const trace = abortText('@', kubeconfig, LOAD_STEP).split('@')[1];
    assert.deepEqual(r.stderr, Buffer.concat([
      Buffer.from('panic: invalid configuration: [context was not found for specified context: '),
      Buffer.from('\x1b\x00x\xc3\xbf', 'latin1'), Buffer.from(', cluster has no server defined]'),
      Buffer.from(trace)]));
  });
});

test('a credential plugin answer nested 100,000 deep is refused', async () => {
  const server = await h.startApiServer();
  const answer = path.join(h.tmpDir(), 'answer.json');
  const head = '{"kind":"ExecCredential","status":';
  fs.writeFileSync(answer, head + '{"a":'.repeat(DEEP) + '1' + '}'.repeat(DEEP) + '}');
  const kubeconfig = h.writeKubeconfig(h.tmpDir(), h.kubeconfigFor(server, {user: {exec: {
    apiVersion: 'client.authentication.k8s.io/v1', command: '/bin/cat', args: [answer],
    interactiveMode: 'Never'}}}));
  // The 10,001st level opens at the 10,000th '{"a":'.
  const offset = head.length + (10000 - 1) * '{"a":'.length;
  assertAbort(await h.run(['--kubeconfig', kubeconfig]), abortText(
      `Post "${server.url}${CREATE_PATH}": getting credentials: decoding stdout: invalid JSON ` +
      `at offset ${offset}: nesting deeper than 10000 levels`, kubeconfig));
  assert.equal(server.requests.length, 0);
});
