'use strict';
// End-to-end test helpers for node's built-in test runner (node:test), used by every
// tests/e2e/*.test.js file. They start the local API server and proxy in-process, write
// kubeconfig files, and run the real publish-route binary in a controlled environment.
//
//   const test = require('node:test');
//   const assert = require('node:assert/strict');
//   const h = require('./lib/harness');
//   const c = require('./lib/clients');  // node http/https/http2 clients, a sample route
//
//   test('publishes the route', async () => {
//     const server = await h.startApiServer();
//     const kubeconfig = h.writeKubeconfig(h.tmpDir(), h.kubeconfigFor(server));
//     const r = await h.run(['--kubeconfig', kubeconfig]);
//     assert.equal(r.stderr, '');
//     assert.equal(r.status, 0);
//     assert.equal(server.requests.length, 1);
//     assert.equal(server.requests[0].headers['authorization'], 'Bearer ' + server.token);
//   });
//
// ---------------------------------------------------------------------------------------------
// binary                        absolute path of the tool: $PUBLISH_ROUTE_BIN, else
//                               <repo>/build/publish-route.
//
// await startApiServer(opts)    starts a local Kubernetes API server stand-in; it is closed
//                               automatically by a node:test `after` hook (end of the current
//                               test, or of the file when called at top level) and at the
//                               latest after opts.maxSeconds (default 600). Options (all
//                               optional):
//     tls: true                   false = plain HTTP.
//     http2: true                 false = offer http/1.1 only by ALPN (h2 refused).
//     clientCerts: 'request'      'none' | 'request' | 'require' (TLS client certificate).
//     certName: null              a DNS name (e.g. 'api.internal.test'): serve a certificate
//                                 valid for that name only, instead of the default one for
//                                 127.0.0.1, ::1 and localhost. Same CA.
//     certProfile: null           with certName: 'cn-only' (the name in the subject CN only,
//                                 no subjectAltName) or 'intermediate' (issued by an
//                                 intermediate CA that the CA signed, served as the chain).
//     maxSendHeaderBlockLength    HTTP/2: the largest answer head node may send (its default
//                                 refuses heads of more than 64 KiB).
//     host: '127.0.0.1'           listen address ('::1' for IPv6); port: 0 (any free port).
//     namespaces: ['default', 'kube-system', 'kube-public', 'kube-node-lease']
//     maxSeconds: 600             the server closes itself after this.
//     users: [{name:'admin', token:'admin-token', password:'admin-pass',
//              groups:['system:masters']}]
//                                 known users. Each may have token, password (basic auth with
//                                 its name), uid, groups, extra ({key: [values]}).
//                                 Client certificates issued by server.clientCert() map to
//                                 user CN with groups O, always.
//     rules: [{groups:['system:masters'], verbs:['*'], apiGroups:['*'], resources:['*'],
//              nonResourceURLs:['*']},
//             {groups:['system:authenticated','system:unauthenticated'], verbs:['get'],
//              nonResourceURLs:['/healthz','/livez','/readyz','/version','/version/']}]
//                                 authorization (RBAC-like, all lists, '*' = any): optional
//                                 users, groups, verbs, apiGroups, resources (for
//                                 impersonation: 'users','groups','uids','userextras/KEY'),
//                                 namespaces, names; nonResourceURLs ('/x', '/x*') for paths
//                                 outside /api and /apis. Allowed if any rule matches.
//                                 Authenticated users also get group system:authenticated.
//     authn: tls                  false = no authentication or authorization at all (every
//                                 request is served, as the old insecure port did). Default
//                                 true for TLS, false for plain HTTP.
//     anonymous: false            true = requests without credentials run as
//                                 system:anonymous (group system:unauthenticated) and are
//                                 then authorized; false = they get 401.
//     gzipThreshold: 131072       answers with a body larger than this are gzip-compressed when
//                                 the request accepts gzip (as a real server does).
//     served: true                false = the traefik.io group is not served: every route
//                                 request gets 404 NotFound (CRD not installed).
//
//   Normal handling (when no scripted answer is queued), in the order a real server applies:
//     authentication (401) -> impersonation (403; 500 text for groups without a user) ->
//     authorization (403) -> the handler. Served: POST/GET(list)
//     /apis/traefik.io/v1alpha1/namespaces/NS/ingressroutes, GET/DELETE .../ingressroutes/NAME,
//     GET /apis/traefik.io/v1alpha1/ingressroutes, /apis/traefik.io/v1alpha1 (resource list),
//     /version, /healthz, /livez, /readyz; everything else 404 "the server could not find the
//     requested resource". Create: 406 for an Accept without json/yaml/*; 415 for a
//     Content-Type other than application/json or application/yaml (none = JSON); 400 for
//     bodies that are not JSON objects, a wrong apiVersion, a metadata.namespace other than the
//     path's, metadata members of the wrong type; null members dropped, unknown fields pruned
//     with a `Warning: 299 - "unknown field \"spec.x\""` header (fieldValidation=Strict: 400);
//     422 Invalid with details.causes for schema faults (types, required match/name, enums,
//     weight < 0), a wrong kind or a missing/invalid metadata.name; 404 for a namespace other
//     than default, kube-system, kube-public, kube-node-lease (opts.namespaces); 409
//     AlreadyExists; else 201 with the stored object (keys sorted, as a real server writes
//     custom resources; manager = User-Agent up to its first "/", or ?fieldManager=;
//     ?dryRun=All stores nothing). Answers carry Audit-Id, Cache-Control, Content-Type,
//     Content-Length (or gzip), in canonical header case on HTTP/1.1; JSON with <, >, &
//     escaped as \u003c..., followed by a line break; YAML when Accept prefers it.
//
//   The server object:
//     url                         'https://127.0.0.1:PORT' (or http://, or https://[::1]:PORT).
//     port, host
//     caFile, caPem               the CA that signed the server certificate.
//     otherCaFile, otherCaPem     an unrelated CA (for "wrong CA" tests).
//     intermediateCaFile, intermediateCaPem
//                                 a CA that the CA signed (it issues certProfile
//                                 'intermediate').
//     certName                    DNS name of the served certificate when opts.certName set.
//     token, user                 the first user's token and name (defaults admin-token/admin).
//     users, rules                the live arrays (may be changed by the test).
//     clientCert(user, {groups, untrusted}) -> {certFile, keyFile, certPem, keyPem}
//                                 a client certificate with CN=user, O=each group, issued by
//                                 the client CA (untrusted: by the unrelated CA instead).
//                                 Synchronous; cached per (user, groups, untrusted).
//     script(answers)             appends answers (one object or an array) to the queue; each
//                                 request consumes one before normal handling. Fields:
//         status                    status code (absent = normal handling after delayMs)
//         headers                   {name: value | [values]}; several Warning values etc.
//         contentType               default 'application/json' for object bodies,
//                                   'text/plain; charset=utf-8' for strings/Buffers;
//                                   null = send no Content-Type at all.
//         body                      string | Buffer | object (JSON-encoded) | absent (no body)
//         gzip                      true = gzip-encode the body (Content-Encoding: gzip);
//                                   'invalid' = Content-Encoding: gzip with a body that is not
//                                   gzip data.
//         reset                     'before' = reset the connection (TCP RST) without an
//                                   answer; 'headers' = after sending the head; 'middle' =
//                                   after half of the body (Content-Length announces all of
//                                   it). graceful: true = close (FIN) instead of RST. HTTP/2:
//                                   RST_STREAM INTERNAL_ERROR on the stream, or the whole
//                                   connection with resetSession: true; refuse: 'stream'
//                                   = RST_STREAM REFUSED_STREAM, 'goaway' = a GOAWAY with
//                                   last stream id 0 (with reset: 'before').
//         endless                   a 201 whose body never ends: 'close' (HTTP/1.1, no length,
//                                   body to the close), 'chunked' (HTTP/1.1 chunks), true
//                                   (HTTP/2 DATA); the server writes until the client closes.
//         stall                     true = never answer (the connection stays open until
//                                   close()).
//         delayMs                   answer (or handle normally) after this many ms.
//         raw                       string | Buffer written as-is to the socket (HTTP/1.1
//                                   only), then the connection is closed (unless keepOpen):
//                                   broken status lines, truncated chunked bodies, ...
//         chunked                   true = no Content-Length (HTTP/1.1 chunked encoding).
//     requests                    log of every request, in arrival order:
//         {method, path, query, url, headers (lower-case names; repeated ones joined as
//          arrays), rawHeaders ([[name, value], ...] as received; for HTTP/2 with the
//          pseudo-headers first), pseudo ({':method', ':path', ':authority', ':scheme'} or
//          null), authority, body (Buffer), text (body as UTF-8), json (parsed body or
//          undefined), protocol ('HTTP/1.1' | 'HTTP/2'), alpn ('h2' | 'http/1.1' | null),
//          servername (TLS SNI or null), tls (bool), clientCert ({CN, O: [..], issuer} or null),
//          user ({name, groups, uid, extra[, impersonatedBy]} once authenticated, else null;
//          plain HTTP without authn: system:unsecured), remoteAddress,
//          connection (number, same for requests on one connection), time (ms since epoch),
//          status (the status code answered, filled when answered), scripted (bool)}
//     waitForRequests(n)          Promise resolved once n requests have arrived.
//     routes()                    the stored IngressRoute objects (deep copies).
//     route(ns, name)             one stored route or undefined.
//     addRoute(obj, ns)           stores a route as if created (e.g. to provoke 409).
//     connections                 number of connections served so far (for TLS: those whose
//                                 handshake completed).
//     accepted                    number of TCP connections accepted so far, also those that
//                                 never completed a TLS handshake.
//     close()                     stops listening and drops all connections (idempotent).
//
// await startProxy(opts)        an HTTP proxy (CONNECT tunnels and absolute-form plain HTTP
//                               forwarding) that only reaches loopback addresses; host names
//                               are mapped by opts.hosts ({name: address}) and 'localhost',
//                               never looked up. Options: auth ('user:pass': require
//                               Proxy-Authorization Basic, else 407), tls (an https://
//                               proxy; proxy.caFile its CA). Object:
//     url ('http://127.0.0.1:PORT'), port,
//     connects  [{target, host, port, headers, rawHeaders, time, status}]
//     requests  [{method, url, headers, rawHeaders, time, status}]  (plain forwarding)
//     close()   registered for teardown automatically like the server.
//
// await startSocksProxy(opts)   a SOCKS5 proxy with the same loopback-only rule (see
//                               tests/apiserver/socks.js): opts.hosts, opts.auth ('user:pass');
//                               url ('socks5://127.0.0.1:PORT'), connects [{addressType, host,
//                               port, user, status}], close().
//
// statuses                      builders of the server's Status objects, for scripted bodies:
//                               unauthorized(), forbidden({user, verb, resource, group,
//                               namespace, name}), pathNotFound(), notFound(resource, group,
//                               name), alreadyExists(resource, group, name), badRequest(msg),
//                               invalid(kind, group, name, causes), tooManyRequests(seconds),
//                               unsupportedMediaType([types]), notAcceptable([types]),
//                               status(code, reason, message, details).
//
// tmpDir()                      a fresh temporary directory, removed at process exit.
// writeKubeconfig(dir, content, name = 'config') -> path
//                               content: text (YAML/JSON, written as-is) or an object
//                               (written as JSON, which kubeconfig readers accept). dir null
//                               = a fresh tmpDir().
// kubeconfigTrace(path) -> text  the abort trace's lines on where the loaded settings came
//                               from, for a kubeconfig writeKubeconfig wrote from an object.
// kubeconfigFor(server, {cluster, user, context, name, namespace}) -> object
//                               a typical one-context kubeconfig for the server: cluster
//                               {server: url, certificate-authority: caFile (TLS only),
//                               ...cluster}; user = opts.user if given (replaces the default),
//                               else {token: server.token}; context {cluster, user,
//                               ...context}; names default 'test'.
//
// await run(args, opts) -> {status, signal, stdout, stderr, timedOut}
//                               spawns the binary asynchronously (in-process servers keep
//                               working). opts:
//     env: {}                     the environment is PATH (this process's) plus env; a value
//                                 of null/undefined removes the variable (e.g. PATH: null).
//                                 HOME is unset unless given.
//     cwd                         working directory (default a fresh tmpDir()).
//     input                       string | Buffer for standard input (default: /dev/null).
//     hosts: {name: address}      a private /etc/hosts (localhost entries plus these) bound
//                                 over /etc/hosts in a private mount namespace.
//     inPod: {host, port, token, ca, files}
//                                 simulates a pod: sets KUBERNETES_SERVICE_HOST/PORT (skipped
//                                 when null) and mounts a tmpfs at
//                                 /var/run/secrets/kubernetes.io/serviceaccount holding
//                                 'token' and 'ca.crt' (strings; null = file absent) plus
//                                 extra files {name: string | {dir: true} | {link: target}};
//                                 token and ca.crt may be {link: target} too (a symbolic link,
//                                 e.g. to /dev/zero).
//     argv0                       the program's invocation name (argv[0]); default the
//                                 binary's path.
//     bin                         another program to run instead of the binary.
//     addressSpaceMiB             runs the program with at most this much address space
//                                 (ulimit -v), so that a run that grows without bound ends
//                                 and not the machine. A sanitized build reserves far more
//                                 address space than that and keeps freed memory aside: it
//                                 gets a limit of 1 GiB on resident memory instead
//                                 (ASAN_OPTIONS hard_rss_limit_mb), which only guards the
//                                 machine.
//     timeoutMs: 60000            the process is killed (SIGKILL) after this (timedOut: true).
//
// logLine(severity, message, {file}) -> RegExp
//                               matches one whole log line "Lmmdd hh:mm:ss.uuuuuu PPPPPPP
//                               file:line] message" (multiline flag). message: a string
//                               (matched literally) or a RegExp (its source is used).
// stderrLines(text) -> [lines]  text split into lines without the final empty one.
// panicText(stderr) -> string | null
//                               the abort message after "panic: " up to the end of its line
//                               (continuation lines start with a tab and are included, with
//                               the tab removed after each line break).
// ---------------------------------------------------------------------------------------------

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const nodeTest = require('node:test');

const apiserver = require('../../apiserver/index.js');

const repoRoot = path.resolve(__dirname, '..', '..', '..');
const binary = process.env.PUBLISH_ROUTE_BIN
  ? path.resolve(process.env.PUBLISH_ROUTE_BIN)
  : path.join(repoRoot, 'build', 'publish-route');

// Found once, from this process's PATH: the test may give the program no PATH at all.
const unshareBin = ['/usr/bin/unshare', '/bin/unshare', '/usr/sbin/unshare']
  .concat((process.env.PATH || '').split(':').map((d) => path.join(d, 'unshare')))
  .find((f) => fs.existsSync(f)) || 'unshare';

const tmpDirs = [];
process.on('exit', () => {
  for (const dir of tmpDirs) {
    try {
      fs.rmSync(dir, {recursive: true, force: true});
    } catch {
      // Best effort: a directory that cannot be removed is left in the system's temp area.
    }
  }
});

function tmpDir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pr-e2e-'));
  tmpDirs.push(dir);
  return dir;
}

// Closes `resource` when the current test (or, at top level, the file) ends.
function registerTeardown(resource) {
  nodeTest.after(() => resource.close());
}

async function startApiServer(opts = {}) {
  const server = await apiserver.startServer(opts);
  registerTeardown(server);
  return server;
}

async function startProxy(opts = {}) {
  const proxy = await apiserver.startProxy(opts);
  registerTeardown(proxy);
  return proxy;
}

async function startSocksProxy(opts = {}) {
  const proxy = await apiserver.startSocksProxy(opts);
  registerTeardown(proxy);
  return proxy;
}

// The kubeconfig objects writeKubeconfig wrote, by path, for kubeconfigTrace.
const writtenKubeconfigs = new Map();

function writeKubeconfig(dir, content, name = 'config') {
  const file = path.join(dir || tmpDir(), name);
  const written = typeof content === 'string' || Buffer.isBuffer(content);
  const text = written ? content : JSON.stringify(content, null, 2) + '\n';
  fs.writeFileSync(file, text);
  if (written) writtenKubeconfigs.delete(file);
  else writtenKubeconfigs.set(file, structuredClone(content));
  return file;
}

// `url` with the password of its user info as "***" (an empty one stays empty).
function maskPassword(url) {
  const m = /^([a-zA-Z][a-zA-Z0-9+.-]*:\/\/)([^/?#]*)(.*)$/s.exec(url);
  if (!m) return url;
  const at = m[2].lastIndexOf('@');
  const colon = m[2].indexOf(':');
  if (at < 0 || colon < 0 || colon > at) return url;
  const masked = colon + 1 < at ? '***' : '';
  return m[1] + m[2].slice(0, colon + 1) + masked + m[2].slice(at) + m[3];
}

// The lines of the abort trace after "kubeconfig path" for a run whose settings were loaded
// from `file`, which writeKubeconfig wrote from an object: the file, the current context, the
// cluster and user entries it names, and the cluster's server with its password masked (as
// named; empty when there is no such entry). Names and server must be printable ASCII.
function kubeconfigTrace(file) {
  const config = writtenKubeconfigs.get(file);
  if (config === undefined) {
    throw new Error(`kubeconfigTrace: ${file} was not written from an object`);
  }
  const find = (list, name) => (list || []).find((item) => item.name === name);
  const contextName = config['current-context'] || '';
  const context = (find(config.contexts, contextName) || {}).context || {};
  const cluster = (find(config.clusters, context.cluster || '') || {}).cluster || {};
  const lines = [['kubeconfig file', file], ['context', contextName],
    ['cluster', context.cluster || ''], ['server', maskPassword(cluster.server || '')],
    ['user', context.user || '']];
  return lines.map(([key, value]) => {
    assert.match(value, /^[\x20-\x7e]*$/);
    return `${key}: ${JSON.stringify(value)}\n`;
  }).join('');
}

function kubeconfigFor(server, opts = {}) {
  const name = opts.name || 'test';
  const cluster = {server: server.url};
  if (server.url.startsWith('https:')) cluster['certificate-authority'] = server.caFile;
  const context = {cluster: name, user: name};
  if (opts.namespace) context.namespace = opts.namespace;
  return {
    apiVersion: 'v1',
    kind: 'Config',
    clusters: [{name, cluster: {...cluster, ...(opts.cluster || {})}}],
    users: [{name, user: opts.user !== undefined ? opts.user : {token: server.token}}],
    contexts: [{name, context: {...context, ...(opts.context || {})}}],
    'current-context': name,
  };
}

function shellQuote(s) {
  return "'" + String(s).replace(/'/g, "'\\''") + "'";
}

// Builds the bash script that prepares the private mount namespace and then execs the program.
function namespaceScript(work, opts, env) {
  const lines = ['set -e'];
  if (opts.hosts) {
    let text = '127.0.0.1 localhost\n::1 localhost ip6-localhost ip6-loopback\n';
    for (const [name, address] of Object.entries(opts.hosts)) text += `${address} ${name}\n`;
    const hostsFile = path.join(work, 'hosts');
    fs.writeFileSync(hostsFile, text);
    lines.push(`command -p mount --bind ${shellQuote(hostsFile)} /etc/hosts`);
  }
  if (opts.inPod) {
    const saDir = '/var/run/secrets/kubernetes.io/serviceaccount';
    const staged = path.join(work, 'serviceaccount');
    fs.mkdirSync(staged);
    const files = {...(opts.inPod.files || {})};
    if (opts.inPod.token != null) files.token = opts.inPod.token;
    if (opts.inPod.ca != null) files['ca.crt'] = opts.inPod.ca;
    for (const [name, content] of Object.entries(files)) {
      if (content && typeof content === 'object' && !Buffer.isBuffer(content) && content.dir) {
        fs.mkdirSync(path.join(staged, name));
      } else if (content && typeof content === 'object' && !Buffer.isBuffer(content) &&
                 content.link) {
        fs.symlinkSync(content.link, path.join(staged, name));
      } else {
        fs.writeFileSync(path.join(staged, name), content);
      }
    }
    // The tmpfs goes on the deepest part of the path that already exists, so nothing is
    // created on the machine's own file system; only this namespace sees it.
    lines.push(
      `target=${saDir}`,
      'while [ ! -d "$target" ]; do target=$(command -p dirname "$target"); done',
      'command -p mount -t tmpfs -o mode=0755 tmpfs "$target"',
      `command -p mkdir -p ${saDir}`,
      `command -p cp -a ${shellQuote(staged)}/. ${saDir}/`);
  }
  // bash always exports SHLVL (and PWD) to what it execs, so the last step is perl's exec
  // (perl-base is part of every Debian system): it drops them again unless the test gave them,
  // and sets argv[0]. The program thus gets exactly the test's environment.
  const own = ['PWD', 'OLDPWD', 'SHLVL', '_', 'PERL_BADLANG'].filter((v) => !(v in env));
  lines.push('export PERL_BADLANG=0');  // no locale warnings from perl itself
  const perl = `delete @ENV{qw(${own.join(' ')})}; exec {$ARGV[0]} @ARGV[1..$#ARGV]; ` +
               'print STDERR "$ARGV[0]: $!\\n"; exit 127';
  lines.push(`exec /usr/bin/perl -e ${shellQuote(perl)} "$@"`);
  return lines.join('\n');
}

// run() with opts.addressSpaceMiB: the limit goes in through a shell that then becomes the
// program.
function runBounded(args, {addressSpaceMiB, ...opts}) {
  if (process.env.PUBLISH_ROUTE_SANITIZED === '1') {
    const env = {...opts.env, ASAN_OPTIONS: 'hard_rss_limit_mb=1024'};
    return run(args, {...opts, env});
  }
  return run(['-c', `ulimit -v ${addressSpaceMiB * 1024} && exec "$0" "$@"`, opts.bin || binary,
              ...args], {...opts, bin: '/bin/sh'});
}

function run(args = [], opts = {}) {
  if (opts.addressSpaceMiB) return runBounded(args, opts);
  const program = opts.bin || binary;
  const env = {PATH: process.env.PATH};
  if (opts.inPod) {
    if (opts.inPod.host != null) env.KUBERNETES_SERVICE_HOST = String(opts.inPod.host);
    if (opts.inPod.port != null) env.KUBERNETES_SERVICE_PORT = String(opts.inPod.port);
  }
  for (const [k, v] of Object.entries(opts.env || {})) {
    if (v === null || v === undefined) delete env[k];
    else env[k] = String(v);
  }
  const cwd = opts.cwd || tmpDir();
  const argv0 = opts.argv0 !== undefined ? opts.argv0 : program;

  let file = program;
  let argv = args;
  const spawnOpts = {cwd, env, argv0, stdio: [opts.input !== undefined ? 'pipe' : 'ignore', 'pipe', 'pipe']};
  if (opts.hosts || opts.inPod) {
    const work = tmpDir();
    const script = namespaceScript(work, opts, env);
    // The helpers are found with `command -p` (the system's default path), so the program
    // still gets exactly `env`, also when the test removes PATH.
    file = unshareBin;
    argv = ['--mount', '--propagation', 'private', '/bin/bash', '-c', script, 'bash',
            program, argv0, ...args];
    delete spawnOpts.argv0;
  }

  return new Promise((resolve, reject) => {
    const child = childProcess.spawn(file, argv, spawnOpts);
    const out = [];
    const err = [];
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      child.kill('SIGKILL');
    }, opts.timeoutMs || 60000);
    child.stdout.on('data', (d) => out.push(d));
    child.stderr.on('data', (d) => err.push(d));
    child.on('error', (e) => {
      clearTimeout(timer);
      reject(e);
    });
    child.on('close', (status, signal) => {
      clearTimeout(timer);
      resolve({
        status,
        signal,
        stdout: Buffer.concat(out).toString('utf8'),
        stderr: Buffer.concat(err).toString('utf8'),
        timedOut,
      });
    });
    if (opts.input !== undefined) {
      child.stdin.on('error', () => {});  // the program may exit without reading it
      child.stdin.end(opts.input);
    }
  });
}

function escapeRegExp(s) {
  return s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

function logLine(severity, message, opts = {}) {
  const body = message instanceof RegExp ? message.source : escapeRegExp(message);
  const file = opts.file ? escapeRegExp(opts.file) : '[^ :\\]]+';
  return new RegExp(
    `^${escapeRegExp(severity)}\\d{4} \\d{2}:\\d{2}:\\d{2}\\.\\d{6} [ \\d]{6}\\d+ ${file}:\\d+\\] ${body}$`,
    'm');
}

function stderrLines(text) {
  const lines = text.split('\n');
  if (lines.length && lines[lines.length - 1] === '') lines.pop();
  return lines;
}

function panicText(stderr) {
  const start = stderr.indexOf('panic: ');
  if (start < 0) return null;
  const lines = stderr.slice(start + 'panic: '.length).split('\n');
  let text = lines[0];
  for (let i = 1; i < lines.length && lines[i].startsWith('\t'); i++) {
    text += '\n' + lines[i].slice(1);
  }
  return text;
}

module.exports = {
  binary,
  statuses: apiserver.status,
  repoRoot,
  startApiServer,
  startProxy,
  startSocksProxy,
  tmpDir,
  writeKubeconfig,
  kubeconfigFor,
  kubeconfigTrace,
  run,
  logLine,
  stderrLines,
  panicText,
};
