'use strict';
// The trace after an abort names where the settings came from: the kubeconfig file (made
// absolute), its context, cluster, server and user, or the pod's service account; and no
// credential ever shows in it, whatever kind the user has.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./lib/harness');
const {abortText, assertResult} = require('./create_common');

const EXISTS = 'ingressroutes.traefik.io "maple-notes" already exists';
const CANARY = 'CANARY';

// A server that already holds the route, so that every create call is refused with 409.
async function serverWithRoute(opts = {}) {
  const server = await h.startApiServer(opts);
  server.addRoute({apiVersion: 'traefik.io/v1alpha1', kind: 'IngressRoute',
    metadata: {name: 'maple-notes'}, spec: {routes: []}}, 'default');
  return server;
}

test('the trace names the file, context, cluster, server and user of a refused call', async () => {
  const server = await serverWithRoute();
  const dir = h.tmpDir();
  fs.mkdirSync(path.join(dir, 'sub'));
  // Two clusters; the current context picks the second, whose user differs from its name.
  h.writeKubeconfig(path.join(dir, 'sub'), `apiVersion: v1
kind: Config
current-context: ci@prod
contexts:
- {name: ci@staging, context: {cluster: staging, user: deployer}}
- {name: ci@prod, context: {cluster: prod, user: ci}}
clusters:
- {name: staging, cluster: {server: "https://127.0.0.1:1"}}
- {name: prod, cluster: {server: "${server.url}", certificate-authority: "${server.caFile}"}}
users:
- {name: deployer, user: {token: other}}
- {name: ci, user: {token: "${server.token}"}}
`, 'prod.yaml');
  const r = await h.run(['-kubeconfig', 'sub/prod.yaml'], {cwd: dir});
  assertResult(r, 2, `panic: ${EXISTS}\n` +
      '\n' +
      'step 10 (send the create call) failed\n' +
      'kubeconfig path: "sub/prod.yaml"\n' +
      `kubeconfig file: "${dir}/sub/prod.yaml"\n` +
      'context: "ci@prod"\n' +
      'cluster: "prod"\n' +
      `server: "${server.url}"\n` +
      'user: "ci"\n');
  assert.equal(server.requests.length, 1);
});

test('no credential shows in the trace', async (t) => {
  const server = await h.startApiServer({clientCerts: 'request'});
  const untrusted = server.clientCert('ci', {untrusted: true});
  const tokenFile = path.join(h.tmpDir(), 'token');
  fs.writeFileSync(tokenFile, `file-${CANARY}\n`);
  const b64 = (text) => Buffer.from(text).toString('base64');
  const cases = [
    {name: 'token', user: {token: `tok-${CANARY}`}},
    {name: 'token file', user: {tokenFile}},
    {name: 'basic authentication', user: {username: 'ci', password: `pw-${CANARY}`}},
    {name: 'a password in the server URL', user: {token: `tok-${CANARY}`},
     cluster: {server: server.url.replace('https://', `https://ci:url-${CANARY}@`)}},
    {name: 'client certificate and key', user: {
      'client-certificate-data': b64(untrusted.certPem), 'client-key-data': b64(untrusted.keyPem)},
     secret: untrusted.keyPem.split('\n')[1]},
    {name: 'a credential plugin', user: {exec: {
      apiVersion: 'client.authentication.k8s.io/v1', interactiveMode: 'Never',
      command: path.join(__dirname, 'plugins', 'answer.sh'),
      args: ['{"apiVersion":"client.authentication.k8s.io/v1","kind":"ExecCredential",' +
             `"status":{"token":"plugin-${CANARY}"}}`]}}},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const kubeconfig = h.writeKubeconfig(h.tmpDir(),
          h.kubeconfigFor(server, {user: c.user, cluster: c.cluster}));
      const r = await h.run(['--kubeconfig', kubeconfig]);
      assertResult(r, 2, abortText('Unauthorized', kubeconfig));
      assert.equal(r.stderr.includes(c.secret || CANARY), false);
      assert.equal(server.requests.at(-1).status, 401);
    });
  }
});

test('in a pod the trace names the service address', async (t) => {
  const server = await serverWithRoute();
  const inPod = {host: '127.0.0.1', port: server.port, token: server.token + CANARY + '\n',
    ca: server.caPem};
  server.users.push({name: 'pod', token: server.token + CANARY, groups: ['system:masters']});
  const trace = `in-cluster server: "https://127.0.0.1:${server.port}"\n`;
  await t.test('no path', async () => {
    const r = await h.run(['-kubeconfig='], {inPod});
    const lines = h.stderrLines(r.stderr);
    assert.match(lines[0], h.logLine('W', 'Neither --kubeconfig nor --master was specified.  ' +
        'Using the inClusterConfig.  This might not work.'));
    assertResult(r, 2, lines[0] + '\n' + `panic: ${EXISTS}\n\n` +
        'step 10 (send the create call) failed\n' +
        'kubeconfig path: ""\n' + trace);
  });
  await t.test('an empty kubeconfig', async () => {
    const kubeconfig = h.writeKubeconfig(h.tmpDir(), '');
    const r = await h.run(['-kubeconfig', kubeconfig], {inPod});
    assertResult(r, 2, `panic: ${EXISTS}\n\n` +
        'step 10 (send the create call) failed\n' +
        `kubeconfig path: ${JSON.stringify(kubeconfig)}\n` +
        `kubeconfig file: ${JSON.stringify(kubeconfig)}\n` + trace);
  });
  assert.equal(server.requests.every((req) => req.status === 409), true);
});
