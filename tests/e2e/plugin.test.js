'use strict';
// Credential plugins (kubeconfig user `exec` entries) and the auth-provider refusal, through
// the real binary against the local API server. The plugins are the small scripts in
// tests/e2e/plugins/.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./lib/harness');
const {CREATE_PATH, abortText, assertResult} = require('./create_common');

const PLUGINS = path.join(__dirname, 'plugins');
const V1 = 'client.authentication.k8s.io/v1';
const V1BETA1 = 'client.authentication.k8s.io/v1beta1';
const NOT_INSTALLED =
    "\n\nThe kubeconfig's user gets its credentials from a credential plugin that does not " +
    'seem to be installed here.\n\nCredential plugins are covered in the Kubernetes ' +
    'authentication documentation:\nhttps://kubernetes.io/docs/reference/access-authn-authz/' +
    'authentication/';

const PLUGIN_USER = {name: 'plugin-user', token: 'plugin-token-1', groups: ['system:masters']};

// A server that knows PLUGIN_USER (plus `users`), a kubeconfig whose user is `user`, and a
// run of the tool; `cluster` adds to the cluster entry.
async function setUp({user, cluster = {}, serverOpts = {}, users = [PLUGIN_USER]}) {
  const server = await h.startApiServer(serverOpts);
  server.users.push(...users);
  const kubeconfig = h.writeKubeconfig(h.tmpDir(), h.kubeconfigFor(server, {user, cluster}));
  const run = (opts = {}) => h.run(['--kubeconfig', kubeconfig], opts);
  return {server, kubeconfig, run};
}

function tokenPlugin(recordDir, more = {}) {
  return {
    exec: {
      apiVersion: V1, command: path.join(PLUGINS, 'token.sh'), args: [recordDir],
      env: [{name: 'PLUGIN_TOKEN', value: 'plugin-token'}], interactiveMode: 'Never', ...more,
    },
  };
}

function answerPlugin(answer, exitStatus, more = {}) {
  const args = exitStatus === undefined ? [answer] : [answer, String(exitStatus)];
  return {
    exec: {
      apiVersion: V1, command: path.join(PLUGINS, 'answer.sh'), args, interactiveMode: 'Never',
      ...more,
    },
  };
}

function runsOf(recordDir) {
  const file = path.join(recordDir, 'runs');
  return fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split('\n').length - 1 : 0;
}

// The abort of a create call whose credentials could not be had: the HTTP client's error form.
function credentialsAbort(server, kubeconfig, message) {
  return abortText(`Post "${server.url}${CREATE_PATH}": getting credentials: ${message}`,
                   kubeconfig);
}

test('a v1 plugin found in PATH gives the token; it sees its input and env items', async () => {
  const record = h.tmpDir();
  const user = tokenPlugin(record, {
    command: 'token.sh', provideClusterInfo: true,
    env: [{name: 'PLUGIN_TOKEN', value: 'plugin-token'},
          {name: 'SHADOWED', value: 'from-kubeconfig'}],
  });
  const extension = {name: 'client.authentication.k8s.io/exec',
                     extension: {audience: 'maple', nested: {n: 1}}};
  const {server, run} = await setUp({user, cluster: {extensions: [extension]}});
  const r = await run({env: {PATH: `${PLUGINS}:${process.env.PATH}`, SHADOWED: 'from-parent'}});
  assertResult(r, 0, '');
  assert.equal(server.requests.length, 1);
  assert.equal(server.requests[0].headers['authorization'], 'Bearer plugin-token-1');
  assert.equal(server.requests[0].user.name, 'plugin-user');
  assert.equal(runsOf(record), 1);
  const info = JSON.stringify({
    kind: 'ExecCredential', apiVersion: V1,
    spec: {
      cluster: {
        server: server.url,
        'certificate-authority-data': Buffer.from(fs.readFileSync(server.caFile)).toString('base64'),
        config: {audience: 'maple', nested: {n: 1}},
      },
      interactive: false,
    },
  }) + '\n';
  assert.equal(fs.readFileSync(path.join(record, 'info'), 'utf8'), info);
  assert.equal(fs.readFileSync(path.join(record, 'args'), 'utf8'), record + '\n');
  assert.equal(fs.readFileSync(path.join(record, 'env'), 'utf8'),
               'PLUGIN_TOKEN=plugin-token\nSHADOWED=from-kubeconfig\n');
});

test('a v1beta1 plugin gives the client certificate the server asks for', async () => {
  const server = await h.startApiServer({clientCerts: 'request'});
  const cert = server.clientCert('cert-user', {groups: ['system:masters']});
  const user = {
    exec: {
      apiVersion: V1BETA1, command: path.join(PLUGINS, 'cert.sh'),
      args: [cert.certFile, cert.keyFile],
    },
  };
  const kubeconfig = h.writeKubeconfig(h.tmpDir(), h.kubeconfigFor(server, {user}));
  const r = await h.run(['--kubeconfig', kubeconfig]);
  assertResult(r, 0, '');
  assert.equal(server.requests.length, 1);
  const req = server.requests[0];
  assert.equal(req.headers['authorization'], undefined);
  assert.equal(req.clientCert.CN, 'cert-user');
  assert.deepEqual(req.user.name, 'cert-user');
  assert.equal(req.status, 201);
});

test('plugin failures fail the request without showing the plugin output', async (t) => {
  const secretToken = 'secret-from-stdout';
  const cases = [
    {
      name: 'exit status 3',
      user: () => answerPlugin(`{"status":{"token":"${secretToken}"}}`, 3),
      message: () => `exec: executable ${path.join(PLUGINS, 'answer.sh')} failed with exit code 3`,
    },
    {
      name: 'another API version',
      user: () => answerPlugin(JSON.stringify(
          {kind: 'ExecCredential', apiVersion: V1BETA1, status: {token: secretToken}})),
      message: () => `exec plugin is configured to use API version ${V1}, ` +
                     `plugin returned version ${V1BETA1}`,
    },
    {
      name: 'only clientKeyData',
      user: () => answerPlugin(JSON.stringify({
        kind: 'ExecCredential', apiVersion: V1,
        status: {clientKeyData: `-----BEGIN PRIVATE KEY-----\n${secretToken}\n`},
      })),
      message: () => 'exec plugin returned only certificate or key, not both',
    },
    {
      name: 'output that is not an ExecCredential',
      user: () => answerPlugin(`token=${secretToken}`),
      message: () => 'decoding stdout: invalid JSON at offset 1: invalid value',
    },
    {
      name: 'interactive mode Always without a terminal',
      user: () => answerPlugin(`{"status":{"token":"${secretToken}"}}`, 0,
                               {interactiveMode: 'Always'}),
      message: () => 'exec plugin cannot support interactive mode: standard input is not a ' +
                     'terminal',
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const {server, kubeconfig, run} = await setUp({user: c.user()});
      const r = await run();
      assertResult(r, 2, credentialsAbort(server, kubeconfig, c.message()));
      assert.equal(server.requests.length, 0);
      assert.ok(!r.stderr.includes(secretToken));
    });
  }
});

test('a bare command not on PATH gives the not-installed hint with the install hint',
     async () => {
       const user = answerPlugin('unused', 0, {
         command: 'maple-login-plugin',
         installHint: 'Install it with:\n\tapt install maple-login \x1b[1m(now)\x1b[0m',
       });
       const {server, kubeconfig, run} = await setUp({user});
       const r = await run({env: {PATH: '/nonexistent-dir'}});
       const message = 'exec: executable maple-login-plugin not found' + NOT_INSTALLED +
                       '\n\nInstall it with:\n\tapt install maple-login U+001B[1m(now)U+001B[0m';
       assertResult(r, 2, credentialsAbort(server, kubeconfig, message));
       assert.equal(server.requests.length, 0);
     });

test('a 401 answer makes the plugin run again at once', async (t) => {
  await t.test('the rerun succeeds', async () => {
    const record = h.tmpDir();
    // The server accepts only the token of the second run.
    const {server, kubeconfig, run} = await setUp({
      user: tokenPlugin(record),
      users: [{...PLUGIN_USER, token: 'plugin-token-2'}],
    });
    const r = await run();
    assertResult(r, 2, abortText('Unauthorized', kubeconfig));
    assert.equal(server.requests.length, 1);
    assert.equal(server.requests[0].headers['authorization'], 'Bearer plugin-token-1');
    assert.equal(server.requests[0].status, 401);
    assert.equal(runsOf(record), 2);
  });

  await t.test('the rerun fails and is logged', async () => {
    const record = h.tmpDir();
    const user = tokenPlugin(record);
    user.exec.env.push({name: 'PLUGIN_FAIL_FROM', value: '2'});
    const {server, kubeconfig, run} = await setUp({user, users: []});
    const r = await run();
    assert.equal(r.status, 2);
    const lines = h.stderrLines(r.stderr);
    assert.equal(lines[0], 'token plugin: run 2 fails');
    assert.match(lines[1], h.logLine('E', 'refreshing credentials: exec: executable ' +
                                          `${path.join(PLUGINS, 'token.sh')} failed with exit code 4`));
    assert.equal(lines.slice(2).join('\n') + '\n', abortText('Unauthorized', kubeconfig));
    assert.equal(server.requests.length, 1);
    assert.equal(runsOf(record), 2);
    assert.ok(!r.stderr.includes('plugin-token'));
  });
});

test('a token next to exec: the plugin is set up but never run', async (t) => {
  await t.test('runs with the token', async () => {
    const record = h.tmpDir();
    const server = await h.startApiServer();
    const user = {token: server.token, ...tokenPlugin(record)};
    const kubeconfig = h.writeKubeconfig(h.tmpDir(), h.kubeconfigFor(server, {user}));
    const r = await h.run(['--kubeconfig', kubeconfig]);
    assertResult(r, 0, '');
    assert.equal(server.requests[0].headers['authorization'], 'Bearer ' + server.token);
    assert.equal(runsOf(record), 0);
  });

  await t.test('its apiVersion is still checked', async () => {
    const server = await h.startApiServer();
    const user = {
      token: server.token,
      exec: {apiVersion: 'client.authentication.k8s.io/v1alpha1', command: '/bin/false'},
    };
    const kubeconfig = h.writeKubeconfig(h.tmpDir(), h.kubeconfigFor(server, {user}));
    const r = await h.run(['--kubeconfig', kubeconfig]);
    assertResult(r, 2, abortText(
        'exec plugin: invalid apiVersion "client.authentication.k8s.io/v1alpha1"', kubeconfig,
        '7 (make the route client)'));
    assert.equal(server.requests.length, 0);
  });
});

test('refused entries end the making of the route client', async (t) => {
  const cases = [
    {
      name: 'auth provider',
      user: {'auth-provider': {name: 'gcp', config: {'access-token': 'secret-access'}}},
      message: 'no Auth Provider found for name "gcp"',
    },
    {
      name: 'exec apiVersion v1alpha1',
      user: {exec: {apiVersion: 'client.authentication.k8s.io/v1alpha1', command: '/bin/false'}},
      message: 'exec plugin: invalid apiVersion "client.authentication.k8s.io/v1alpha1"',
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const {server, kubeconfig, run} = await setUp({user: c.user});
      const r = await run();
      assertResult(r, 2, abortText(c.message, kubeconfig, '7 (make the route client)'));
      assert.equal(server.requests.length, 0);
    });
  }
});
