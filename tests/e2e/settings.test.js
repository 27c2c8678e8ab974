'use strict';
// Loading the client settings: the kubeconfig file's faults, the road without a path, and the
// in-cluster service account (in a private mount namespace, so the machine's own folder is
// never touched). Most runs end with the abort of the loading step.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const h = require('./lib/harness');

const NO_CONFIGURATION = 'invalid configuration: no configuration has been provided, ' +
    'try setting KUBERNETES_MASTER environment variable';
const NOT_IN_CLUSTER = 'unable to load in-cluster configuration, KUBERNETES_SERVICE_HOST ' +
    'and KUBERNETES_SERVICE_PORT must be defined';
const FIRST_WARNING = 'Neither --kubeconfig nor --master was specified.  ' +
    'Using the inClusterConfig.  This might not work.';
const SECOND_WARNING = 'error creating inClusterConfig, falling back to default config: ';
const TOKEN_PATH = '/var/run/secrets/kubernetes.io/serviceaccount/token';

// What the run writes when loading the settings fails with `text`.
function abort(text, kubeconfigPath) {
  return `panic: ${text.replace(/\n/g, '\n\t')}\n` +
      '\n' +
      'step 4 (load the client settings) failed\n' +
      `kubeconfig path: ${JSON.stringify(kubeconfigPath)}\n`;
}

function assertAbort(r, text, kubeconfigPath) {
  assert.equal(r.timedOut, false);
  assert.equal(r.stdout, '');
  assert.equal(r.stderr, abort(text, kubeconfigPath));
  assert.equal(r.status, 2);
}

// A kubeconfig whose context "ctx" selects user "u" and cluster "c".
function kubeconfig(user, cluster) {
  return 'apiVersion: v1\nkind: Config\ncurrent-context: ctx\n' +
      'contexts:\n- name: ctx\n  context: {cluster: c, user: u}\n' +
      `users:\n- name: u\n  user: ${user}\n` +
      `clusters:\n- name: c\n  cluster: ${cluster}\n`;
}

async function runWith(content, opts = {}) {
  const dir = h.tmpDir();
  const file = h.writeKubeconfig(dir, content);
  const r = await h.run(['--kubeconfig', file], opts);
  return {r, file, dir};
}

test('a path that does not exist fails with the stat error, the path as typed', async () => {
  for (const p of ['/nonexistent/kubeconfig', 'relative/kubeconfig']) {
    await test.test(p, async () => {
      assertAbort(await h.run(['--kubeconfig', p]), `stat ${p}: no such file or directory`, p);
    });
  }
});

test('read failures are wrapped with the file name', async () => {
  const dir = h.tmpDir();
  assertAbort(await h.run(['--kubeconfig', dir]),
      `error loading config file "${dir}": read ${dir}: is a directory`, dir);
});

test('documents the reader refuses', async () => {
  const cases = [
    ['malformed YAML', 'clusters:\n- name: c\n  cluster: [\n',
      'yaml: line 4: did not find expected node content'],
    ['wrong kind', 'apiVersion: v1\nkind: Pod\n', 'unsupported kind "Pod", only "Config" is known'],
    ['wrong version', '{"apiVersion": "v2", "kind": "Config"}',
      'unsupported apiVersion "v2", only "v1" is known'],
    ['wrong type', 'clusters: {c: {server: x}}\n', 'clusters: expected a list, got a mapping'],
    ['duplicate cluster names',
      'clusters:\n- name: c\n  cluster: {server: "https://a"}\n' +
      '- name: c\n  cluster: {server: "https://b"}\n',
      'duplicate name "c" in clusters'],
  ];
  for (const [name, content, reason] of cases) {
    await test.test(name, async () => {
      const {r, file} = await runWith(content);
      assertAbort(r, `error loading config file "${file}": ${reason}`, file);
    });
  }
});

test('validation findings end the run', async () => {
  const https = '{server: "https://127.0.0.1:1"}';
  const cases = [
    ['missing context', 'current-context: gone\n',
      '[context was not found for specified context: gone, cluster has no server defined]'],
    ['cluster without server', kubeconfig('{token: t}', '{insecure-skip-tls-verify: true}'),
      'no server found for cluster "c"'],
    ['token together with username', kubeconfig('{token: t, username: x}', https),
      'more than one authentication method found for u; found [token basicAuth], ' +
      'only one is allowed'],
    ['CA file and data', kubeconfig('{}',
        // The kubeconfig itself serves as the readable CA file here.
        '{server: "https://127.0.0.1:1", certificate-authority: config, ' +
        'certificate-authority-data: Q0E=}'),
      'certificate-authority-data and certificate-authority are both specified for c. ' +
      'certificate-authority-data will override.'],
    ['ftp proxy-url', kubeconfig('{}', '{server: "https://127.0.0.1:1", proxy-url: "ftp://p:21"}'),
      'invalid \'proxy-url\' "ftp://p:21" for cluster "c": unsupported scheme "ftp", ' +
      'must be http, https, or socks5'],
    ['exec findings', kubeconfig(
        '{auth-provider: {name: p}, exec: {apiVersion: client.authentication.k8s.io/v1, ' +
        'env: [{value: a}, {value: b}]}}', https),
      '[authProvider cannot be provided in combination with an exec plugin for u, ' +
      'command must be specified for u to use exec authentication plugin, ' +
      'env variable name must be specified for u to use exec authentication plugin, ' +
      'interactiveMode must be specified for u to use exec authentication plugin]'],
    ['invalid interactive mode', kubeconfig(
        '{exec: {command: p, apiVersion: client.authentication.k8s.io/v1beta1, ' +
        'interactiveMode: sometimes}}', https),
      'invalid interactiveMode for u: "sometimes"'],
  ];
  for (const [name, content, findings] of cases) {
    await test.test(name, async () => {
      const {r, file} = await runWith(content);
      assertAbort(r, `invalid configuration: ${findings}`, file);
    });
  }
});

test('a relative CA is looked for next to the kubeconfig and named by its absolute path',
    async () => {
      const dir = h.tmpDir();
      h.writeKubeconfig(dir, kubeconfig('{}',
          '{server: "https://127.0.0.1:1", certificate-authority: ./certs/../ca.crt}'));
      // Run from elsewhere, with the kubeconfig given relative to that place.
      const cwd = path.dirname(dir);
      const relative = path.join(path.basename(dir), 'config');
      const r = await h.run(['--kubeconfig', relative], {cwd});
      const ca = path.join(dir, 'ca.crt');
      assertAbort(r, `invalid configuration: unable to read certificate-authority ${ca} for c ` +
          `due to open ${ca}: no such file or directory`, relative);
    });

test('an empty file and a document without current-context mean no configuration', async () => {
  const cases = [
    ['empty file', ''],
    ['no current-context', kubeconfig('{token: t}', '{server: "https://127.0.0.1:1"}')
        .replace('current-context: ctx\n', '')],
  ];
  for (const [name, content] of cases) {
    await test.test(name, async () => {
      const {r, file} = await runWith(content);
      assertAbort(r, NO_CONFIGURATION, file);
    });
  }
});

// Both warning lines, then the no-configuration abort with the empty path.
function assertNoPathOutsidePod(r, inClusterError) {
  assert.equal(r.timedOut, false);
  assert.equal(r.stdout, '');
  const lines = h.stderrLines(r.stderr);
  assert.match(lines[0], h.logLine('W', FIRST_WARNING, {file: 'client_settings.cc'}));
  assert.match(lines[1], h.logLine('W', SECOND_WARNING + inClusterError,
      {file: 'client_settings.cc'}));
  assert.equal(lines.slice(2).join('\n') + '\n', abort(NO_CONFIGURATION, ''));
  assert.equal(r.status, 2);
}

test('no path outside a pod: two warnings, then no configuration', async () => {
  // Without HOME the option's default is empty.
  assertNoPathOutsidePod(await h.run([]), NOT_IN_CLUSTER);
  assertNoPathOutsidePod(await h.run(['--kubeconfig='], {env: {HOME: h.tmpDir()}}),
      NOT_IN_CLUSTER);
});

test('KUBECONFIG and KUBERNETES_MASTER have no effect', async () => {
  const dir = h.tmpDir();
  const usable = h.writeKubeconfig(dir, kubeconfig('{}', '{server: "http://127.0.0.1:1"}'),
      'usable');
  const env = {KUBECONFIG: usable, KUBERNETES_MASTER: 'http://127.0.0.1:1'};
  assertNoPathOutsidePod(await h.run([], {env}), NOT_IN_CLUSTER);
  const {r, file} = await runWith('', {env});
  assertAbort(r, NO_CONFIGURATION, file);
});

test('a pod whose token path is a directory is no pod', async () => {
  const inPod = {host: '127.0.0.1', port: 1, files: {token: {dir: true}}};
  assertNoPathOutsidePod(await h.run([], {inPod}), `read ${TOKEN_PATH}: is a directory`);
  const {r, file} = await runWith('', {inPod});
  assertAbort(r, NO_CONFIGURATION, file);
});

test('a pod without the service variables is no pod', async () => {
  const inPod = {host: null, port: null, token: 'pod-token\n'};
  assertNoPathOutsidePod(await h.run([], {inPod}), NOT_IN_CLUSTER);
});

const CA_PATH = '/var/run/secrets/kubernetes.io/serviceaccount/ca.crt';
const CREATE_PATH = '/apis/traefik.io/v1alpha1/namespaces/default/ingressroutes';

function assertPublishedWithToken(r, server, stderrLines) {
  assert.equal(r.timedOut, false);
  assert.equal(r.stdout, '');
  assert.deepEqual(h.stderrLines(r.stderr).length, stderrLines.length, r.stderr);
  h.stderrLines(r.stderr).forEach((line, i) => assert.match(line, stderrLines[i]));
  assert.equal(r.status, 0);
  assert.equal(server.requests.length, 1);
  assert.equal(server.requests[0].method, 'POST');
  assert.equal(server.requests[0].path, CREATE_PATH);
  // The settings keep the token file's line break; the transport sends the token trimmed.
  assert.equal(server.requests[0].headers['authorization'], 'Bearer ' + server.token);
  assert.ok(server.route('default', 'maple-notes'));
}

test('in a pod: the service account, with and without a path', async () => {
  await test.test('no path: one warning, then the route is published', async () => {
    const server = await h.startApiServer();
    const inPod = {host: '127.0.0.1', port: server.port, token: server.token + '\n',
      ca: server.caPem};
    assertPublishedWithToken(await h.run([], {inPod}), server,
        [h.logLine('W', FIRST_WARNING, {file: 'client_settings.cc'})]);
  });
  await test.test('an empty kubeconfig: no warning at all', async () => {
    const server = await h.startApiServer();
    const inPod = {host: '127.0.0.1', port: server.port, token: server.token + '\n',
      ca: server.caPem};
    const {r} = await runWith('', {inPod});
    assertPublishedWithToken(r, server, []);
  });
  await test.test('an IPv6 service address is written in brackets', async () => {
    const server = await h.startApiServer({host: '::1'});
    const inPod = {host: '::1', port: server.port, token: server.token, ca: server.caPem};
    assertPublishedWithToken(await h.run([], {inPod}), server,
        [h.logLine('W', FIRST_WARNING, {file: 'client_settings.cc'})]);
    assert.equal(server.requests[0].authority || server.requests[0].headers['host'],
        `[::1]:${server.port}`);
  });
});

test('in a pod without a usable CA file the error line names it', async () => {
  for (const [name, ca, reason] of [
    ['missing', null, `open ${CA_PATH}: no such file or directory`],
    ['no certificate', 'not a certificate\n', `error creating pool from ${CA_PATH}: data does ` +
        'not contain any valid RSA or ECDSA certificates'],
  ]) {
    await test.test(name, async () => {
      const server = await h.startApiServer();
      const inPod = {host: '127.0.0.1', port: server.port, token: server.token, ca};
      const r = await h.run([], {inPod});
      const lines = h.stderrLines(r.stderr);
      assert.match(lines[0], h.logLine('W', FIRST_WARNING, {file: 'client_settings.cc'}));
      assert.match(lines[1], h.logLine('E',
          `Expected to load root CA config from ${CA_PATH}, but got err: ${reason}`,
          {file: 'in_cluster.cc'}));
      // Without the CA the server is checked against the system's roots, which do not know
      // the test CA: the create call fails in the TLS handshake and nothing is stored.
      assert.ok(lines[2].startsWith(
          `panic: Post "https://127.0.0.1:${server.port}${CREATE_PATH}": `), lines[2]);
      assert.equal(r.status, 2);
      assert.equal(server.routes().length, 0);
    });
  }
});

test('servers other than https get no credentials', async () => {
  for (const form of ['http://HOST', 'HOST']) {
    await test.test(form, async () => {
      const server = await h.startApiServer({tls: false});
      const serverText = form.replace('HOST', `127.0.0.1:${server.port}`);
      const {r} = await runWith(kubeconfig('{token: secret-token, as: alice}',
          `{server: "${serverText}"}`));
      assert.equal(r.stderr, '');
      assert.equal(r.status, 0);
      assert.equal(server.requests.length, 1);
      assert.equal(server.requests[0].headers['authorization'], undefined);
      // Impersonation does not depend on the scheme.
      assert.equal(server.requests[0].headers['impersonate-user'], 'alice');
    });
  }
});

test('a generated file with an empty kind and YAML 1.1 booleans loads', async () => {
  // As some cloud providers write them; `yes` is a boolean only where a boolean belongs.
  const server = await h.startApiServer();
  const {r} = await runWith('apiVersion: v1\nkind: ""\ncurrent-context: yes\n' +
      'contexts:\n- name: yes\n  context: {cluster: c, user: u}\n' +
      `users:\n- name: u\n  user: {token: ${server.token}}\n` +
      `clusters:\n- name: c\n  cluster: {server: "${server.url}", insecure-skip-tls-verify: yes}\n`);
  assert.equal(r.stderr, '');
  assert.equal(r.status, 0);
  assert.equal(server.requests.length, 1);
  assert.equal(server.requests[0].headers['authorization'], `Bearer ${server.token}`);
});
