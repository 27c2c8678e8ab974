'use strict';
// The caps on what a server may send: an answer body of more than 128 MiB after decoding (one
// that never ends, over either protocol, or a small gzip body that unpacks without end) and an
// answer head of more than 1 MiB end the run with a clear text instead of growing the process.
// A 64 MiB answer is still read whole.
const test = require('node:test');
const assert = require('node:assert/strict');
const zlib = require('node:zlib');
const h = require('./lib/harness');
const {CREATE_PATH, createdRoute, DECODE_STEP, abortText, setUp, assertResult} =
    require('./create_common');

const MiB = 1 << 20;
const BODY_CAP = 'server response body exceeded 134217728 bytes';
const HEAD_CAP = 'server response headers exceeded 1048576 bytes';
const READ_ERROR = 'unexpected error when reading response body. Please retry. Original error: ';

// `size` zero bytes, gzip-compressed, built in pieces (about a thousandth of the size).
function gzipOfZeros(size) {
  const gzip = zlib.createGzip({level: 9});
  const out = [];
  gzip.on('data', (d) => out.push(d));
  const piece = Buffer.alloc(MiB);
  for (let n = 0; n < size; n += MiB) gzip.write(piece);
  return new Promise((resolve) => gzip.end(() => resolve(Buffer.concat(out))));
}

function assertBodyFailure(r, kubeconfig, cause) {
  const lines = h.stderrLines(r.stderr);
  assert.match(lines[0] || '', h.logLine('E', `"Unexpected error when reading response body" ` +
                                               `err=${JSON.stringify(cause)}`));
  assertResult(r, 2, lines[0] + '\n' + abortText(READ_ERROR + cause, kubeconfig));
}

test('an answer body past the cap ends the run', async (t) => {
  const cases = [
    {name: 'HTTP/1.1 to the close, endless', server: {http2: false}, answer: {endless: 'close'}},
    {name: 'HTTP/1.1 chunked, endless', server: {http2: false}, answer: {endless: 'chunked'}},
    {name: 'HTTP/2, endless', server: {}, answer: {endless: true}},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const {server, kubeconfig, run} = await setUp(c.server);
      server.script(c.answer);
      assertBodyFailure(await run({addressSpaceMiB: 1024}), kubeconfig, BODY_CAP);
      assert.equal(server.requests.length, 1);
    });
  }

  await t.test('a gzip body that unpacks past the cap (HTTP/2)', async () => {
    const {server, kubeconfig, run} = await setUp();
    const bomb = await gzipOfZeros(256 * MiB);
    assert.ok(bomb.length < MiB);
    server.script({status: 201, body: bomb, contentType: 'application/json',
      headers: {'Content-Encoding': 'gzip'}});
    assertBodyFailure(await run({addressSpaceMiB: 1024}), kubeconfig, BODY_CAP);
  });
});

test('a 64 MiB answer is read whole', async () => {
  const {server, kubeconfig, run} = await setUp();
  const big = Buffer.concat([Buffer.from('{"kind":"IngressRoute","x":"'), Buffer.alloc(64 * MiB, 'x'),
    Buffer.from('"')]);
  server.script({status: 201, body: big, contentType: 'application/json'});
  // The whole body reached the decoder within 512 MiB of address space: its complaint names
  // the last offset.
  assertResult(await run({addressSpaceMiB: 512}), 2, abortText(`couldn't get version/kind; json parse error: invalid ` +
      `JSON at offset ${big.length}: unexpected end of input`, kubeconfig, DECODE_STEP));
});

test('an answer head past the cap ends the run', async (t) => {
  const many = {};
  for (let i = 0; i < 40; i++) many[`x-filler-${i}`] = 'a'.repeat(30000);
  // Over HTTP/2 the same field again and again: HPACK sends each repetition as a one-byte
  // index, so a small header block decodes to more than the cap (HTTP/2 counts 32 bytes per
  // field on top of name and value).
  const repeated = {'x-filler': Array.from({length: 400}, () => 'b'.repeat(3000))};
  const cases = [
    {name: 'HTTP/1.1, one field of 1 MiB', server: {http2: false},
     answer: {raw: `HTTP/1.1 201 Created\r\nX-Big: ${'a'.repeat(MiB)}\r\nContent-Length: 0\r\n\r\n`}},
    {name: 'HTTP/1.1, many fields', server: {http2: false},
     answer: {status: 201, headers: many, body: createdRoute()}},
    {name: 'HTTP/2, one field repeated', server: {maxSendHeaderBlockLength: 4 * MiB},
     answer: {status: 201, headers: repeated, body: createdRoute()}},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const {server, kubeconfig, run} = await setUp(c.server);
      server.script(c.answer);
      assertResult(await run(), 2, abortText(`Post "${server.url}${CREATE_PATH}": ${HEAD_CAP}`,
                                             kubeconfig));
      assert.equal(server.requests.length, 1);
    });
  }
});
