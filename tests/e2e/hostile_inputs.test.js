'use strict';
// Inputs chosen by a hostile environment: standard descriptors closed at start, no descriptor
// left for the connection, header values with control bytes, a server URL that holds a
// password, a tls-server-name that is no name, and inputs without end (files, in-cluster
// files, plugin output). Each run ends in the normal abort (status 2, "panic: " and a text
// naming the cause), never a signal, and sends nothing it should not.
const test = require('node:test');
const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const h = require('./lib/harness');
const {CREATE_PATH, ROUTE_BODY, abortText} = require('./create_common');

const V1 = 'client.authentication.k8s.io/v1';
const MiB = 1 << 20;
const TOO_LARGE = 'file too large (more than 16 MiB)';
const SA_DIR = '/var/run/secrets/kubernetes.io/serviceaccount';

// Runs the tool with at most 1 GiB of address space, so that an input the tool failed to cap
// ends the run and not the machine.
function runBounded(args, opts = {}) {
  return h.run(args, {...opts, addressSpaceMiB: 1024});
}

// A text as error texts quote it (%q), for the few bytes used here.
function quoted(s) {
  return JSON.stringify(s).replace(/\\u0000/g, '\\x00');
}

// Runs the binary with standard input, output and error closed (not /dev/null: closed).
function runClosed(args) {
  return new Promise((resolve, reject) => {
    const child = childProcess.spawn(
        '/bin/sh', ['-c', 'exec "$0" "$@" 0<&- 1>&- 2>&-', h.binary, ...args],
        {env: {PATH: process.env.PATH}, cwd: h.tmpDir(), stdio: 'ignore'});
    const timer = setTimeout(() => child.kill('SIGKILL'), 60000);
    child.on('error', reject);
    child.on('close', (status, signal) => {
      clearTimeout(timer);
      resolve({status, signal});
    });
  });
}

// A plain HTTP/1.1 server that records every byte it receives on each connection, answers
// the first request with 409 and keeps the connection open, so that anything the tool writes
// into it afterwards arrives too.
async function startRecordingServer() {
  const received = [];
  const sockets = new Set();
  const server = net.createServer((socket) => {
    sockets.add(socket);
    const chunks = [];
    received.push(chunks);
    let answered = false;
    socket.on('data', (d) => {
      chunks.push(d);
      if (!answered && Buffer.concat(chunks).includes(ROUTE_BODY)) {
        answered = true;
        socket.write('HTTP/1.1 409 Conflict\r\nContent-Type: text/plain\r\n' +
                     'Content-Length: 0\r\n\r\n');
      }
    });
    socket.on('error', () => {});
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  test.after(() => {
    for (const s of sockets) s.destroy();
    server.close();
  });
  return {url: `http://127.0.0.1:${server.address().port}`, received};
}

test('closed standard descriptors: the abort goes to /dev/null, nowhere else', async (t) => {
  await t.test('the connection to the server gets the request and nothing more', async () => {
    const server = await startRecordingServer();
    const kubeconfig = h.writeKubeconfig(h.tmpDir(), {
      clusters: [{name: 'c', cluster: {server: server.url}}],
      contexts: [{name: 'c', context: {cluster: 'c'}}],
      'current-context': 'c',
    });
    const r = await runClosed(['--kubeconfig', kubeconfig]);
    assert.deepEqual(r, {status: 2, signal: null});
    // Give a late write the time to arrive before the bytes are compared.
    await new Promise((resolve) => setTimeout(resolve, 200));
    assert.equal(server.received.length, 1);
    const bytes = Buffer.concat(server.received[0]).toString('latin1');
    assert.match(bytes, new RegExp(`^POST ${CREATE_PATH} HTTP/1\\.1\\r\\n`));
    assert.ok(bytes.endsWith('\r\n\r\n' + ROUTE_BODY), JSON.stringify(bytes.slice(-200)));
    assert.doesNotMatch(bytes, /panic/);
  });

  await t.test('descriptors 0, 1 and 2 are /dev/null while the run goes on', async () => {
    // The credential plugin looks at its parent's descriptors: the tool's own.
    const server = await h.startApiServer();
    server.users.push({name: 'p', token: 'plugin-token', groups: ['system:masters']});
    server.script({status: 409, body: 'taken'});
    const dir = h.tmpDir();
    const plugin = path.join(dir, 'plugin.sh');
    fs.writeFileSync(plugin,
        '#!/bin/sh\n' +
        `for fd in 0 1 2; do readlink /proc/$PPID/fd/$fd; done >"${dir}/fds"\n` +
        `echo '{"apiVersion":"${V1}","kind":"ExecCredential","status":{"token":"plugin-token"}}'\n`,
        {mode: 0o755});
    const kubeconfig = h.writeKubeconfig(dir, h.kubeconfigFor(server, {
      user: {exec: {apiVersion: V1, command: plugin, interactiveMode: 'Never'}},
    }));
    const r = await runClosed(['--kubeconfig', kubeconfig]);
    assert.deepEqual(r, {status: 2, signal: null});
    assert.equal(fs.readFileSync(path.join(dir, 'fds'), 'utf8'), '/dev/null\n'.repeat(3));
    assert.equal(server.requests.length, 1);
  });
});

test('no descriptor left for the connection: the system\'s own text', {
  skip: process.env.PUBLISH_ROUTE_SANITIZED === '1' &&
        'the sanitizers test memory through a pipe of their own, which needs descriptors',
}, async () => {
  // The credential plugin runs inside the create call, before the dial: it lowers the tool's
  // descriptor limit to 3, so 0, 1 and 2 are all the tool may have when it makes the socket.
  const server = await h.startApiServer();
  server.users.push({name: 'p', token: 'plugin-token', groups: ['system:masters']});
  const dir = h.tmpDir();
  const plugin = path.join(dir, 'plugin.sh');
  fs.writeFileSync(plugin,
      '#!/bin/sh\nprlimit --pid $PPID --nofile=3 || exit 9\n' +
      `echo '{"apiVersion":"${V1}","kind":"ExecCredential","status":{"token":"plugin-token"}}'\n`,
      {mode: 0o755});
  const kubeconfig = h.writeKubeconfig(dir, h.kubeconfigFor(server, {
    user: {exec: {apiVersion: V1, command: plugin, interactiveMode: 'Never'}},
  }));
  const r = await h.run(['--kubeconfig', kubeconfig]);
  assert.equal(r.stderr, abortText(`Post "${server.url}${CREATE_PATH}": dial tcp ` +
                                   `127.0.0.1:${server.port}: socket: too many open files`,
                                   kubeconfig));
  assert.equal(r.status, 2);
  assert.equal(server.accepted, 0);
});

test('a header value with a control byte is refused unsent, its value not shown', async (t) => {
  const dir = h.tmpDir();
  const cases = [
    {name: 'a token file with \\x01', user: {tokenFile: 'token'}, token: 'canary\x01SECRET\n',
     header: 'Authorization'},
    {name: 'a token file with DEL', user: {tokenFile: 'token'}, token: 'canary-SECRET\x7f',
     header: 'Authorization'},
    {name: 'an impersonated user with ESC', user: {token: 'admin-token', as: 'canary\x1bSECRET'},
     header: 'Impersonate-User'},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const server = await h.startApiServer();
      const caseDir = fs.mkdtempSync(path.join(dir, 'c'));
      if (c.token) fs.writeFileSync(path.join(caseDir, 'token'), c.token);
      const kubeconfig = h.writeKubeconfig(caseDir, h.kubeconfigFor(server, {user: c.user}));
      const r = await h.run(['--kubeconfig', kubeconfig]);
      assert.equal(r.stderr, abortText(
          `Post "${server.url}${CREATE_PATH}": invalid header field value for "${c.header}"`,
          kubeconfig));
      assert.equal(r.status, 2);
      assert.equal(server.requests.length, 0);
    });
  }
});

test('a password in a URL is shown as ***, the user name kept', async (t) => {
  const SECRET = 'canary-SECRET';
  const server = await h.startApiServer();
  const cases = [
    {name: 'the server URL in a failed create call', server: `https://admin:${SECRET}@127.0.0.1:1`,
     text: `Post "https://admin:***@127.0.0.1:1${CREATE_PATH}": dial tcp 127.0.0.1:1: connect: ` +
           'connection refused'},
    {name: 'a server URL that does not parse', server: `https://admin:${SECRET}@[::1`,
     text: 'host must be a URL or a host:port pair: "https://admin:***@[::1"',
     step: '7 (make the route client)'},
    {name: 'the server URL with a port out of range',
     server: `https://admin:${SECRET}@127.0.0.1:99999`,
     text: `Post "https://admin:***@127.0.0.1:99999${CREATE_PATH}": parse ` +
           `"https://admin:***@127.0.0.1:99999${CREATE_PATH}": Port number was not a decimal ` +
           'number between 0 and 65535'},
    {name: 'a server URL that does not parse behind the scheme put in front',
     server: `https://admin:${SECRET}@127.0.0.1:1/a%zz`,
     text: `parse "http://https://admin:***@127.0.0.1:1/a%zz": invalid URL escape "%zz"`,
     step: '7 (make the route client)'},
    {name: 'a redirect target with a port out of range', server: server.url,
     script: {status: 307, headers: {Location: `https://admin:${SECRET}@127.0.0.1:99999/x`}},
     text: `Post "${server.url}${CREATE_PATH}": parse "https://admin:***@127.0.0.1:99999/x": ` +
           'Port number was not a decimal number between 0 and 65535'},
    {name: 'a redirect target that does not parse', server: server.url,
     script: {status: 307, headers: {Location: `https://admin:${SECRET}@[::1/x`}},
     text: `Post "${server.url}${CREATE_PATH}": failed to parse Location header ` +
           '"https://admin:***@[::1/x"'},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      if (c.script) server.script(c.script);
      const kubeconfig = h.writeKubeconfig(h.tmpDir(),
                                           h.kubeconfigFor(server, {cluster: {server: c.server}}));
      const r = await h.run(['--kubeconfig', kubeconfig]);
      assert.equal(r.stderr, abortText(c.text, kubeconfig, c.step));
      assert.equal(r.stderr.includes(SECRET), false);
      assert.equal(r.status, 2);
    });
  }
});

test('tls-server-name is used whole or refused before any connection', async (t) => {
  // Every name a cut or mangled value could turn into leads to the server, so a dial by any
  // of them would be counted; none reaches the machine's resolver.
  const hosts = {'api.internal.test': '127.0.0.1', 'api': '127.0.0.1', 'evil.test': '127.0.0.1'};
  const cases = [
    {name: 'a NUL', value: 'api.internal.test\0evil.test'},
    {name: 'a blank', value: 'api internal.test'},
    {name: 'CR and LF', value: 'api.internal.test\r\n'},
    {name: 'an empty label', value: 'api..internal.test'},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const server = await h.startApiServer({certName: 'api.internal.test'});
      const kubeconfig = h.writeKubeconfig(h.tmpDir(), h.kubeconfigFor(server, {
        cluster: {server: `https://127.0.0.1:${server.port}`, 'tls-server-name': c.value},
      }));
      const r = await h.run(['--kubeconfig', kubeconfig], {hosts});
      assert.equal(r.stderr, abortText(
          `tls-server-name ${quoted(c.value)} is neither a host name nor an IP address`,
          kubeconfig, '7 (make the route client)'));
      assert.equal(r.status, 2);
      assert.equal(server.accepted, 0);
    });
  }

  await t.test('the name is for the handshake only: the URL\'s host is dialled', async () => {
    // The name leads nowhere (nothing listens on 127.0.0.2); the run still reaches the server.
    const server = await h.startApiServer({certName: 'api.internal.test'});
    const kubeconfig = h.writeKubeconfig(h.tmpDir(), h.kubeconfigFor(server, {
      cluster: {server: `https://127.0.0.1:${server.port}`, 'tls-server-name': 'api.internal.test'},
    }));
    const hosts = {'api.internal.test': '127.0.0.2'};
    const r = await h.run(['--kubeconfig', kubeconfig], {hosts});
    assert.equal(r.stderr, '');
    assert.equal(r.status, 0);
    assert.equal(server.requests.length, 1);
    assert.equal(server.requests[0].servername, 'api.internal.test');
  });
});

test('running out of memory is the normal abort, not a signal', {
  skip: process.env.PUBLISH_ROUTE_SANITIZED === '1' &&
        'AddressSanitizer needs more address space than any limit here leaves',
}, async (t) => {
  // Each input is below its cap but does not fit into the address space given: the program
  // runs out while it reads the kubeconfig, the shared object with the HTTP client (which has
  // a C++ runtime of its own) while it reads the answer body.
  const cases = [
    {name: 'in the program: a kubeconfig whose one token does not fit twice', limitMiB: 192,
     setUp: async () => {
       const kubeconfig = path.join(h.tmpDir(), 'config');
       fs.writeFileSync(kubeconfig, 'users:\n- name: u\n  user:\n    token: ');
       fs.appendFileSync(kubeconfig, Buffer.alloc(120 << 20, 'x'));
       return kubeconfig;
     }},
    {name: 'in the HTTP client: an answer body that never ends', limitMiB: 160,
     setUp: async () => {
       const server = await h.startApiServer();
       server.script({endless: true});
       return h.writeKubeconfig(h.tmpDir(), h.kubeconfigFor(server));
     }},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const kubeconfig = await c.setUp();
      const r = await h.run(['--kubeconfig', kubeconfig], {addressSpaceMiB: c.limitMiB});
      assert.equal(r.signal, null);
      assert.equal(r.stderr, 'panic: out of memory\n');
      assert.equal(r.status, 2);
    });
  }
});

test('files without end stop at their cap with an error naming the file', async (t) => {
  const server = await h.startApiServer();
  const pair = server.clientCert('admin');
  const dir = h.tmpDir();
  // The server's CA, padded with line breaks to exactly 16 MiB, and one byte more.
  const atCap = path.join(dir, 'ca-at-cap.crt');
  fs.writeFileSync(atCap, server.caPem);
  fs.appendFileSync(atCap, Buffer.alloc(16 * MiB - Buffer.byteLength(server.caPem), '\n'));
  const overCap = path.join(dir, 'ca-over-cap.crt');
  fs.copyFileSync(atCap, overCap);
  fs.appendFileSync(overCap, '\n');
  const cases = [
    {name: 'the kubeconfig', kubeconfig: '/dev/zero',
     text: 'error loading config file "/dev/zero": read /dev/zero: file too large ' +
           '(more than 128 MiB)'},
    {name: 'the kubeconfig, random bytes', kubeconfig: '/dev/urandom',
     text: 'error loading config file "/dev/urandom": read /dev/urandom: file too large ' +
           '(more than 128 MiB)'},
    {name: 'the CA', cluster: {'certificate-authority': '/dev/zero'},
     text: `read /dev/zero: ${TOO_LARGE}`, step: '7 (make the route client)'},
    {name: 'the CA, one byte over', cluster: {'certificate-authority': overCap},
     text: `read ${overCap}: ${TOO_LARGE}`, step: '7 (make the route client)'},
    {name: 'the client certificate',
     user: {'client-certificate': '/dev/urandom', 'client-key': pair.keyFile},
     text: `read /dev/urandom: ${TOO_LARGE}`, step: '7 (make the route client)'},
    {name: 'the client key', user: {'client-certificate': pair.certFile, 'client-key': '/dev/zero'},
     text: `read /dev/zero: ${TOO_LARGE}`, step: '7 (make the route client)'},
    {name: 'the token file', user: {tokenFile: '/dev/zero'},
     text: `read /dev/zero: ${TOO_LARGE}`, step: '4 (load the client settings)'},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const kubeconfig = c.kubeconfig || h.writeKubeconfig(h.tmpDir(),
          h.kubeconfigFor(server, {user: c.user, cluster: c.cluster}));
      const r = await runBounded(['--kubeconfig', kubeconfig]);
      assert.equal(r.timedOut, false);
      assert.equal(r.signal, null);
      assert.equal(r.stderr,
                   abortText(c.text, kubeconfig, c.step || '4 (load the client settings)'));
      assert.equal(r.status, 2);
    });
  }
  assert.equal(server.requests.length, 0);

  await t.test('a file at its cap is read whole; a pipe is read by content', async () => {
    // The kubeconfig comes through a pipe, whose size nobody knows beforehand.
    const kubeconfig = h.writeKubeconfig(h.tmpDir(),
        h.kubeconfigFor(server, {cluster: {'certificate-authority': atCap}}));
    const r = await h.run(['-c', 'cat "$1" | "$0" --kubeconfig /dev/stdin', h.binary, kubeconfig],
                          {bin: '/bin/sh'});
    assert.equal(r.stderr, '');
    assert.equal(r.status, 0);
    assert.equal(server.requests.length, 1);
  });
});

test('in-cluster files without end stop at their cap', async (t) => {
  await t.test('the token: both attempts name it', async () => {
    const inPod = {host: '127.0.0.1', port: 1, token: {link: '/dev/zero'}};
    const r = await runBounded([], {inPod});
    const lines = h.stderrLines(r.stderr);
    const error = `read ${SA_DIR}/token: ${TOO_LARGE}`;
    assert.match(lines[1], h.logLine('W', 'error creating inClusterConfig, falling back to ' +
                                          `default config: ${error}`));
    assert.equal(lines.slice(2).join('\n') + '\n',
                 abortText(error, '', '4 (load the client settings)'));
    assert.equal(r.status, 2);
  });

  await t.test('the CA: an error line, then the system roots', async () => {
    const server = await h.startApiServer();
    const inPod = {host: '127.0.0.1', port: server.port, token: server.token,
                   ca: {link: '/dev/zero'}};
    const r = await runBounded([], {inPod});
    const lines = h.stderrLines(r.stderr);
    const ca = `${SA_DIR}/ca.crt`;
    assert.match(lines[1], h.logLine('E', `Expected to load root CA config from ${ca}, but got ` +
                                          `err: read ${ca}: ${TOO_LARGE}`));
    assert.match(h.panicText(r.stderr), new RegExp(
        ': tls: failed to verify certificate: x509: certificate signed by unknown authority$'));
    assert.equal(r.status, 2);
  });
});

test('a credential plugin whose output never ends is stopped at 16 MiB', async (t) => {
  const cases = [
    {name: 'a plugin that writes zeros', script: 'exec cat /dev/zero'},
    {name: 'a plugin that ignores SIGPIPE and goes on writing',
     script: "trap '' PIPE\nwhile :; do printf '%01024d' 0 || :; done"},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const server = await h.startApiServer();
      const dir = h.tmpDir();
      const plugin = path.join(dir, 'plugin.sh');
      fs.writeFileSync(plugin, `#!/bin/sh\necho $$ >"${dir}/pid"\n${c.script}\n`, {mode: 0o755});
      const kubeconfig = h.writeKubeconfig(dir, h.kubeconfigFor(server, {
        user: {exec: {apiVersion: V1, command: plugin, interactiveMode: 'Never'}},
      }));
      const r = await runBounded(['--kubeconfig', kubeconfig]);
      assert.equal(r.timedOut, false);
      assert.equal(r.stderr, abortText(
          `Post "${server.url}${CREATE_PATH}": getting credentials: exec: read plugin output: ` +
          'output too large (more than 16 MiB)', kubeconfig));
      assert.equal(r.status, 2);
      assert.equal(server.requests.length, 0);
      // The plugin is gone, not left writing into a pipe nobody reads.
      const pid = Number(fs.readFileSync(path.join(dir, 'pid'), 'utf8'));
      assert.throws(() => process.kill(pid, 0), {code: 'ESRCH'});
    });
  }
});
