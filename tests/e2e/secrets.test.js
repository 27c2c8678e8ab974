'use strict';
// Credentials never leak: every failure path that involves a credential (TLS failures, 401 and
// 403 answers, credential plugin failures, token file problems, proxy failures, redirects to
// another host) runs with canary values for the bearer token, the password, the client key,
// the plugin's token and the proxy's password. None may appear on standard error (abort
// message and trace included), and none may reach a host or proxy that is not meant to get it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./lib/harness');
const {CREATE_PATH, CALL_STEP, abortText} = require('./create_common');

const TOKEN = 'canary-token-7f3a9c41';
const PASSWORD = 'canary-password-51d2e8';
const PLUGIN_TOKEN = 'canary-plugin-token-e8b46a';
const PROXY_PASSWORD = 'canary-proxy-pass-93aa07';
const KEY_TEXT = 'canary-client-key-0c6d5f';
const V1 = 'client.authentication.k8s.io/v1';

// The distinctive part of a PEM private key: its first line of Base64.
const keyMaterial = (keyPem) => keyPem.split('\n')[1];

// Every text a record of a request or tunnel holds, for searching.
const seen = (records) => JSON.stringify(records.map((r) => ({
  ...r, body: undefined, text: r.text, rawHeaders: r.rawHeaders, headers: r.headers})));

function assertNoSecret(text, secrets, where) {
  for (const secret of secrets) {
    assert.ok(!text.includes(secret), `${where} holds ${secret}:\n${text}`);
    const base64 = Buffer.from(secret).toString('base64').replace(/=+$/, '');
    assert.ok(!text.includes(base64), `${where} holds ${secret} in Base64:\n${text}`);
  }
}

// A plugin script in a fresh directory: `body` is shell code run with "$0"'s directory at hand.
function plugin(body) {
  const file = path.join(h.tmpDir(), 'plugin.sh');
  fs.writeFileSync(file, `#!/bin/sh\ndir=$(dirname "$0")\n${body}\n`, {mode: 0o755});
  return file;
}

const execUser = (command) => ({exec: {apiVersion: V1, command, interactiveMode: 'Never'}});

test('failures that involve credentials keep them secret', async (t) => {
  const server = await h.startApiServer();
  // A known user without any permission, for 403 answers.
  server.users.push({name: 'nobody-special', token: `${TOKEN}-known`});
  const other = await h.startApiServer();
  const proxy = await h.startProxy({auth: 'proxy-user:the-right-one'});
  const client = server.clientCert('jane');
  const untrusted = server.clientCert('jane', {untrusted: true});
  const tokenDir = h.tmpDir();
  fs.writeFileSync(path.join(tokenDir, 'injecting'), `${TOKEN}\nInjected: 1\n`);
  fs.writeFileSync(path.join(tokenDir, 'plain'), `${TOKEN}\n`);
  const post = `Post "${server.url}${CREATE_PATH}": `;
  const unauthorized = h.statuses.unauthorized().message;
  const forbidden = h.statuses.forbidden({user: 'nobody-special', verb: 'create',
    resource: 'ingressroutes', group: 'traefik.io', namespace: 'default'}).message;
  const badKeyPem = `-----BEGIN PRIVATE KEY-----\n${Buffer.from(KEY_TEXT).toString('base64')}\n` +
                    '-----END PRIVATE KEY-----\n';
  const b64 = (text) => Buffer.from(text).toString('base64');

  const cases = [
    {name: 'TLS failure with a bearer token', user: {token: TOKEN},
     cluster: {'certificate-authority': server.otherCaFile},
     first: post + 'tls: failed to verify certificate: x509: certificate signed by unknown authority'},
    {name: 'TLS failure with basic authentication', user: {username: 'u', password: PASSWORD},
     cluster: {'certificate-authority': server.otherCaFile},
     first: post + 'tls: failed to verify certificate: x509: certificate signed by unknown authority'},
    {name: 'TLS failure with a client key file',
     user: {'client-certificate': client.certFile, 'client-key': client.keyFile},
     cluster: {'certificate-authority': server.otherCaFile}, secrets: [keyMaterial(client.keyPem)],
     first: post + 'tls: failed to verify certificate: x509: certificate signed by unknown authority'},
    {name: 'a client certificate the server does not trust',
     user: {'client-certificate-data': b64(untrusted.certPem), 'client-key-data': b64(untrusted.keyPem)},
     secrets: [keyMaterial(untrusted.keyPem)], first: 'panic: ' + unauthorized},
    {name: 'a client key that is not a key',
     user: {'client-certificate-data': b64(client.certPem), 'client-key-data': b64(badKeyPem)},
     first: 'tls: failed to parse private key: DECODER routines: unsupported', step: '7 (make the route client)'},
    {name: '401 for an unknown token', user: {token: TOKEN}, first: unauthorized},
    {name: '401 for a wrong password', user: {username: 'admin', password: PASSWORD},
     first: unauthorized},
    {name: '403 for a known token without permission', user: {token: `${TOKEN}-known`},
     first: forbidden},
    {name: 'a plugin that prints its token and fails',
     user: execUser(plugin(`echo '{"apiVersion":"${V1}","kind":"ExecCredential",` +
                           `"status":{"token":"${PLUGIN_TOKEN}"}}'; exit 3`)),
     first: (u) => `${post}getting credentials: exec: executable ${u.exec.command} failed with ` +
                   'exit code 3'},
    {name: 'a plugin answering for another version',
     user: execUser(plugin(`echo '{"apiVersion":"client.authentication.k8s.io/v1beta1",` +
                           `"kind":"ExecCredential","status":{"token":"${PLUGIN_TOKEN}"}}'`)),
     first: `${post}getting credentials: exec plugin is configured to use API version ${V1}, ` +
            'plugin returned version client.authentication.k8s.io/v1beta1'},
    {name: 'a plugin whose expiry is the token',
     user: execUser(plugin(`echo '{"apiVersion":"${V1}","kind":"ExecCredential","status":` +
                           `{"token":"${PLUGIN_TOKEN}","expirationTimestamp":"${PLUGIN_TOKEN}"}}'`)),
     first: `${post}getting credentials: decoding stdout: status.expirationTimestamp: not an ` +
            'RFC 3339 date-time'},
    {name: 'a plugin token refused with 401, and the plugin failing on its second run',
     user: execUser(plugin(`[ -e "$dir/ran" ] && { echo 'no more' >&2; exit 4; }; : > "$dir/ran"\n` +
                           `echo '{"apiVersion":"${V1}","kind":"ExecCredential",` +
                           `"status":{"token":"${PLUGIN_TOKEN}"}}'`)),
     log: (u) => h.logLine('E', `refreshing credentials: exec: executable ${u.exec.command} ` +
                                'failed with exit code 4'),
     pluginStderr: 'no more\n', first: unauthorized},
    {name: 'a token file whose token would inject a header',
     user: {tokenFile: path.join(tokenDir, 'injecting')},
     first: post + 'invalid header field value for "Authorization"'},
    {name: 'a token file that is a directory', user: {tokenFile: tokenDir},
     first: `read ${tokenDir}: is a directory`, step: '4 (load the client settings)'},
    {name: 'a token file with an unknown token', user: {tokenFile: path.join(tokenDir, 'plain')},
     first: unauthorized},
    {name: 'a proxy that refuses the proxy password', user: {token: TOKEN},
     cluster: {'proxy-url': `http://proxy-user:${PROXY_PASSWORD}@127.0.0.1:${proxy.port}`},
     first: post + 'CONNECT tunnel failed, response 407', proxied: true},
    {name: 'a proxy that is not there', user: {token: TOKEN},
     cluster: {'proxy-url': `http://proxy-user:${PROXY_PASSWORD}@127.0.0.1:1`},
     first: post + 'proxyconnect tcp: dial tcp 127.0.0.1:1: connect: connection refused'},
    {name: 'a tunnel through the proxy, then 401', user: {token: TOKEN},
     cluster: {'proxy-url': `http://proxy-user:the-right-one@127.0.0.1:${proxy.port}`},
     first: unauthorized, proxied: true},
    {name: 'a redirect to another host with a token', user: {token: TOKEN},
     script: {status: 307, headers: {Location: `${other.url}${CREATE_PATH}`}},
     first: unauthorized, redirected: true},
    {name: 'a redirect to another host with a password', user: {username: 'u', password: PASSWORD},
     script: {status: 307, headers: {Location: `${other.url}${CREATE_PATH}`}},
     first: unauthorized, redirected: true},
    {name: 'a redirect to another host with a plugin token',
     user: execUser(plugin(`echo '{"apiVersion":"${V1}","kind":"ExecCredential",` +
                           `"status":{"token":"${PLUGIN_TOKEN}"}}'`)),
     script: {status: 307, headers: {Location: `${other.url}${CREATE_PATH}`}},
     first: unauthorized, redirected: true},
  ];
  const secrets = [TOKEN, PASSWORD, PLUGIN_TOKEN, PROXY_PASSWORD, KEY_TEXT];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const kubeconfig = h.writeKubeconfig(h.tmpDir(),
                                           h.kubeconfigFor(server, {user: c.user, cluster: c.cluster}));
      if (c.script) server.script(c.script);
      const seenBefore = {server: server.requests.length, other: other.requests.length,
                          connects: proxy.connects.length, proxied: proxy.requests.length};
      const r = await h.run(['--kubeconfig', kubeconfig]);
      assert.equal(r.status, 2, r.stderr);
      assert.equal(r.stdout, '');
      let stderr = r.stderr;
      if (c.pluginStderr) {
        assert.ok(stderr.startsWith(c.pluginStderr), stderr);
        stderr = stderr.slice(c.pluginStderr.length);
      }
      if (c.log) {
        const [line] = h.stderrLines(stderr);
        assert.match(line, c.log(c.user));
        stderr = stderr.slice(line.length + 1);
      }
      const first = typeof c.first === 'function' ? c.first(c.user) : c.first;
      assert.equal(stderr, abortText(first.replace(/^panic: /, ''), kubeconfig,
                                     c.step || CALL_STEP));
      assertNoSecret(r.stderr, [...secrets, ...(c.secrets || [])], 'standard error');

      // Hosts and proxies that must not see a credential: the other server of a redirect, the
      // proxy (which may see only its own password), and the API server (never the proxy's).
      const toOther = other.requests.slice(seenBefore.other);
      assert.equal(toOther.length, c.redirected ? 1 : 0);
      assertNoSecret(seen(toOther), secrets, 'the other host');
      const tunnels = proxy.connects.slice(seenBefore.connects);
      assert.equal(tunnels.length, c.proxied ? 1 : 0);
      assertNoSecret(seen([...tunnels, ...proxy.requests.slice(seenBefore.proxied)]),
                     [TOKEN, PASSWORD, PLUGIN_TOKEN, KEY_TEXT], 'the proxy');
      assertNoSecret(seen(server.requests.slice(seenBefore.server)), [PROXY_PASSWORD, KEY_TEXT],
                     'the API server');
    });
  }
});
