'use strict';
// Tests of the test tools around the local API server: the proxy, the standalone server
// program, and the harness's process runner and helpers.

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const https = require('node:https');
const path = require('node:path');
const readline = require('node:readline');
const tls = require('node:tls');
const {describe, test} = require('node:test');

const h = require('./lib/harness');
const {route, request1, bearer, jsonPost} = require('./lib/clients');

describe('proxy', () => {
  test('CONNECT tunnels are recorded and reach only loopback', async () => {
    const server = await h.startApiServer();
    const proxy = await h.startProxy({hosts: {'api.internal.test': '127.0.0.1'}, auth: 'u:p'});
    const connect = (target, auth) => new Promise((resolve, reject) => {
      const req = http.request({host: '127.0.0.1', port: proxy.port, method: 'CONNECT', path: target,
                                headers: auth ? {'proxy-authorization': auth} : {}});
      req.on('connect', (res, socket) => resolve({status: res.statusCode, socket}));
      req.on('response', (res) => resolve({status: res.statusCode}));
      req.on('error', reject);
      req.end();
    });
    const auth = 'Basic ' + Buffer.from('u:p').toString('base64');
    assert.equal((await connect(`127.0.0.1:${server.port}`)).status, 407);
    assert.equal((await connect(`example.com:443`, auth)).status, 502);
    const tunnel = await connect(`api.internal.test:${server.port}`, auth);
    assert.equal(tunnel.status, 200);
    const got = await new Promise((resolve, reject) => {
      const socket = tls.connect({socket: tunnel.socket, ca: server.caPem, servername: 'localhost'});
      const req = https.request({createConnection: () => socket, path: '/version', headers: bearer(server)},
                                (res) => {
                                  res.resume();
                                  res.on('end', () => resolve(res.statusCode));
                                });
      req.on('error', reject);
      req.end();
    });
    assert.equal(got, 200);
    assert.deepEqual(proxy.connects.map((c) => [c.target, c.status]), [
      [`127.0.0.1:${server.port}`, 407], ['example.com:443', 502],
      [`api.internal.test:${server.port}`, 200]]);
    assert.equal(proxy.connects[2].headers['proxy-authorization'], auth);
    assert.equal(server.requests[0].servername, 'localhost');
  });

  test('absolute-form HTTP requests are forwarded', async () => {
    const server = await h.startApiServer({tls: false});
    const proxy = await h.startProxy();
    const got = await new Promise((resolve, reject) => {
      const req = http.request({host: '127.0.0.1', port: proxy.port, method: 'GET',
                                path: `http://localhost:${server.port}/version`,
                                headers: {'proxy-authorization': 'Basic eDp5'}}, (res) => {
        res.resume();
        res.on('end', () => resolve(res.statusCode));
      });
      req.on('error', reject);
      req.end();
    });
    assert.equal(got, 200);
    assert.equal(proxy.requests[0].url, `http://localhost:${server.port}/version`);
    assert.equal(proxy.requests[0].headers['proxy-authorization'], 'Basic eDp5');
    assert.equal(server.requests[0].path, '/version');
    assert.equal(server.requests[0].headers['proxy-authorization'], undefined);
  });
});

describe('standalone program', () => {
  // Starts main.js with `args`; standard input a pipe (`stdin` 'pipe') or /dev/null ('ignore').
  async function start(args, stdin) {
    const child = childProcess.spawn(process.execPath,
                                     [path.join(h.repoRoot, 'tests/apiserver/main.js'), ...args],
                                     {stdio: [stdin, 'pipe', 'pipe']});
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    const exited = new Promise((resolve) => child.on('exit', (code) => resolve({code, stderr})));
    const line = await new Promise((resolve) => {
      readline.createInterface({input: child.stdout}).once('line', resolve);
    });
    return {child, exited, ready: JSON.parse(line)};
  }

  // The create call of the route with `token`, against the server of a kubeconfig it wrote.
  function create(file, token) {
    const config = JSON.parse(fs.readFileSync(file, 'utf8'));
    const ca = fs.readFileSync(config.clusters[0].cluster['certificate-authority'], 'utf8');
    const url = new URL(config.clusters[0].cluster.server);
    return request1({url: url.href, host: url.hostname, port: Number(url.port), caPem: ca},
                    jsonPost({token}, route()));
  }

  test('prints its address, writes a kubeconfig, ends when its input closes', async (t) => {
    const dir = h.tmpDir();
    const {child, exited, ready} = await start(['--kubeconfig-dir', dir, '--max-seconds', '60'],
                                               'pipe');
    t.diagnostic(`standalone server ready after ${ready.startupMs} ms (process start to ready)`);
    assert.equal(ready.kubeconfig, path.join(dir, 'kubeconfig'));
    const config = JSON.parse(fs.readFileSync(ready.kubeconfig, 'utf8'));
    assert.equal(config.clusters[0].cluster.server, ready.url);
    assert.equal(config.users[0].user.token, ready.token);
    assert.equal((await create(ready.kubeconfig, ready.token)).status, 201);
    child.stdin.end();
    assert.deepEqual(await exited, {code: 0, stderr: 'apiserver: stopping: standard input ' +
        'closed (the program that started it is done)\n'});
  });

  test('with /dev/null as input it keeps running until a signal, and says why it stops',
       async () => {
    const dir = h.tmpDir();
    const {child, exited, ready} = await start(['--kubeconfig-dir', dir, '--max-seconds', '60'],
                                               'ignore');
    // Standard input was at its end from the start; the server answers all the same.
    assert.equal((await create(ready.kubeconfig, ready.token)).status, 201);
    assert.equal((await create(ready.kubeconfig, ready.token)).status, 409);
    child.kill('SIGTERM');
    assert.deepEqual(await exited, {code: 0, stderr: 'apiserver: stopping: SIGTERM\n'});
  });

  test('a user without rights gets 403, and --no-crds answers 404', async () => {
    const cases = [
      {args: [], kubeconfig: 'viewerKubeconfig', token: 'viewerToken', status: 403,
       message: 'ingressroutes.traefik.io is forbidden: User "viewer" cannot create resource ' +
                '"ingressroutes" in API group "traefik.io" in the namespace "default"'},
      {args: ['--no-crds'], kubeconfig: 'kubeconfig', token: 'token', status: 404,
       message: 'the server could not find the requested resource'},
    ];
    for (const c of cases) {
      const {child, exited, ready} = await start(
          ['--kubeconfig-dir', h.tmpDir(), '--max-seconds', '60', ...c.args], 'pipe');
      assert.equal(ready.viewerKubeconfig, path.join(path.dirname(ready.kubeconfig),
                                                     'kubeconfig-viewer'));
      const got = await create(ready[c.kubeconfig], ready[c.token]);
      assert.equal(got.status, c.status);
      assert.equal(JSON.parse(got.body).message, c.message);
      child.stdin.end();
      assert.equal((await exited).code, 0);
    }
  });
});

describe('harness', () => {
  test('run() gives a clean environment, argv0, private hosts and service account', async () => {
    const inPod = {host: '127.0.0.1', port: 6443, token: 'tok\n', ca: 'pem'};
    const hosts = {'api.internal.test': '127.0.0.1'};
    const env = await h.run([], {bin: '/usr/bin/env', env: {FOO: 'bar'}, hosts, inPod});
    assert.deepEqual(h.stderrLines(env.stdout).sort(),
                     ['FOO=bar', 'KUBERNETES_SERVICE_HOST=127.0.0.1', 'KUBERNETES_SERVICE_PORT=6443',
                      `PATH=${process.env.PATH}`]);
    const script = 'echo "$0"; grep api.internal.test /etc/hosts; ' +
                   'cat /var/run/secrets/kubernetes.io/serviceaccount/token; ' +
                   'ls /var/run/secrets/kubernetes.io/serviceaccount; exit 3';
    const r = await h.run(['-c', script], {bin: '/bin/bash', argv0: 'xyz', hosts, inPod});
    assert.equal(r.status, 3);
    assert.equal(r.stderr, '');
    assert.equal(r.stdout, 'xyz\n127.0.0.1 api.internal.test\ntok\nca.crt\ntoken\n');
    // Outside the namespace nothing changed.
    assert.equal(fs.existsSync('/var/run/secrets/kubernetes.io/serviceaccount/token'), false);
    assert.doesNotMatch(fs.readFileSync('/etc/hosts', 'utf8'), /api\.internal\.test/);

    const plain = await h.run(['-c', 'echo "$0 $HOME"; exec cat'], {bin: '/bin/bash', argv0: 'abc',
                                                                  input: 'in\n'});
    assert.equal(plain.stdout, 'abc \nin\n');
    const killed = await h.run(['-c', 'sleep 30'], {bin: '/bin/bash', timeoutMs: 200});
    assert.equal(killed.timedOut, true);
    assert.equal(killed.signal, 'SIGKILL');
  });

  test('logLine and panicText', () => {
    const stderr = 'W1222 01:43:39.123456   12345 loader.go:12] a (b) "c"\n' +
                   'panic: first line\n\tsecond line\n\ngoroutine 1 [running]:\n';
    assert.match(stderr, h.logLine('W', 'a (b) "c"'));
    assert.doesNotMatch(stderr, h.logLine('E', 'a (b) "c"'));
    assert.doesNotMatch(stderr, h.logLine('W', 'a (b)'));
    assert.match(stderr, h.logLine('W', /a .* "c"/, {file: 'loader.go'}));
    assert.equal(h.panicText(stderr), 'first line\nsecond line');
    assert.deepEqual(h.stderrLines('a\nb\n'), ['a', 'b']);
    const config = h.kubeconfigFor({url: 'https://127.0.0.1:1', caFile: '/ca', token: 't'},
                                   {user: {username: 'u', password: 'p'}, cluster: {'tls-server-name': 'n'}});
    assert.deepEqual(config.clusters[0].cluster,
                     {server: 'https://127.0.0.1:1', 'certificate-authority': '/ca', 'tls-server-name': 'n'});
    assert.deepEqual(config.users[0].user, {username: 'u', password: 'p'});
    const file = h.writeKubeconfig(null, config);
    assert.deepEqual(JSON.parse(fs.readFileSync(file, 'utf8')), config);
  });
});
