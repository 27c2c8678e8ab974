#!/usr/bin/env node
'use strict';
// The local API server as a program of its own, for scripts (the demo) and manual runs.
//
//   node tests/apiserver/main.js [options]
//     --plain              plain HTTP instead of TLS
//     --http1-only         offer http/1.1 only (no h2) over TLS
//     --host ADDR          listen address (default 127.0.0.1); --port N (default any free port)
//     --token TOKEN        bearer token of the user (default admin-token)
//     --user NAME          that user's name (default admin; group system:masters)
//     --client-certs MODE  none | request | require (default request)
//     --cert-name DNS      serve a certificate valid for this DNS name only
//     --anonymous          allow anonymous requests (as system:anonymous)
//     --no-crds            the Traefik CRDs are not served: every route request gets 404
//     --kubeconfig-dir DIR write DIR/kubeconfig (token user), DIR/kubeconfig-viewer (the user
//                          without rights) and DIR/ca.crt
//     --log FILE           append every request to FILE as one JSON line (body in base64)
//     --max-seconds N      exit after N seconds (default 300)
//     --no-stdin           do not exit when standard input closes
//
// Besides the token user it knows the user "viewer" (token viewer-token), who has no rights:
// its create call is answered 403.
//
// When ready it prints one JSON line on standard output:
//   {"url", "host", "port", "caFile", "otherCaFile", "clientCaFile", "certFile", "keyFile",
//    "kubeconfig", "viewerKubeconfig", "token", "user", "viewerToken", "pid", "startupMs"}
// (certFile and keyFile: the server's own certificate and key, for a second front that serves
// the same name with the same CA.)
// It exits on SIGTERM/SIGINT, after --max-seconds, or, when standard input is a pipe or a
// socket (a parent that started it), once that closes: whichever comes first, with one line on
// standard error that says which. Standard input that is a terminal, /dev/null, a file or
// closed is not watched, so `node tests/apiserver/main.js ... &` keeps running in the
// background; --no-stdin never watches it.

const fs = require('node:fs');
const path = require('node:path');

const {startServer} = require('./server');

function parseArgs(argv) {
  const opts = {maxSeconds: 300, watchStdin: true, token: 'admin-token', user: 'admin'};
  const value = (i) => {
    if (i + 1 >= argv.length) throw new Error(`${argv[i]} needs a value`);
    return argv[i + 1];
  };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    switch (a) {
      case '--plain': opts.tls = false; break;
      case '--http1-only': opts.http2 = false; break;
      case '--anonymous': opts.anonymous = true; break;
      case '--no-crds': opts.served = false; break;
      case '--no-stdin': opts.watchStdin = false; break;
      case '--host': opts.host = value(i++); break;
      case '--port': opts.port = Number(value(i++)); break;
      case '--token': opts.token = value(i++); break;
      case '--user': opts.user = value(i++); break;
      case '--client-certs': opts.clientCerts = value(i++); break;
      case '--cert-name': opts.certName = value(i++); break;
      case '--kubeconfig-dir': opts.kubeconfigDir = value(i++); break;
      case '--log': opts.log = value(i++); break;
      case '--max-seconds': opts.maxSeconds = Number(value(i++)); break;
      default: throw new Error(`unknown option ${a}`);
    }
  }
  if (!(opts.maxSeconds > 0)) throw new Error('--max-seconds must be a positive number');
  return opts;
}

// A user the server knows but grants nothing: its create call is refused with 403.
const VIEWER = {name: 'viewer', token: 'viewer-token', groups: []};

// Writes DIR/NAME, a kubeconfig for `user` ({name, token}) at the server; gives its path.
function writeKubeconfig(dir, name, server, user) {
  fs.mkdirSync(dir, {recursive: true});
  const cluster = {server: server.url};
  if (server.tls) {
    const ca = path.join(dir, 'ca.crt');
    fs.writeFileSync(ca, server.caPem);
    cluster['certificate-authority'] = ca;
  }
  const config = {
    apiVersion: 'v1',
    kind: 'Config',
    clusters: [{name: 'local', cluster}],
    users: [{name: user.name, user: {token: user.token}}],
    contexts: [{name: 'local', context: {cluster: 'local', user: user.name}}],
    'current-context': 'local',
  };
  const file = path.join(dir, name);
  fs.writeFileSync(file, JSON.stringify(config, null, 2) + '\n');
  return file;
}

// Whether standard input comes from a parent that will close it: a pipe or a socket.
function stdinFromParent() {
  try {
    const st = fs.fstatSync(0);
    return st.isFIFO() || st.isSocket();
  } catch {
    return false;  // closed
  }
}

async function main() {
  let opts;
  try {
    opts = parseArgs(process.argv.slice(2));
  } catch (e) {
    process.stderr.write(`apiserver: ${e.message}\n`);
    process.exit(2);
  }
  const server = await startServer({
    tls: opts.tls, http2: opts.http2, host: opts.host, port: opts.port,
    clientCerts: opts.clientCerts, certName: opts.certName, anonymous: opts.anonymous,
    served: opts.served,
    users: [{name: opts.user, token: opts.token, groups: ['system:masters']}, VIEWER],
    maxSeconds: opts.maxSeconds,
  });
  let stopping = false;
  const stop = async (why) => {
    if (stopping) return;
    stopping = true;
    process.stderr.write(`apiserver: stopping: ${why}\n`);
    await server.close();
    process.exit(0);
  };
  // The in-process limit of the server only closes it; the program must end as well.
  setTimeout(() => stop(`${opts.maxSeconds} seconds have passed (--max-seconds)`),
             opts.maxSeconds * 1000);
  process.on('SIGTERM', () => stop('SIGTERM'));
  process.on('SIGINT', () => stop('SIGINT'));
  if (opts.watchStdin && stdinFromParent()) {
    const closed = () => stop('standard input closed (the program that started it is done)');
    process.stdin.on('end', closed);
    process.stdin.on('close', closed);
    process.stdin.on('error', closed);
    process.stdin.resume();
  }
  if (opts.log) {
    const push = server.requests.push.bind(server.requests);
    server.requests.push = (entry) => {
      const line = {...entry, body: entry.body.toString('base64')};
      delete line.json;
      delete line.status;  // not known yet when the request arrives
      fs.appendFileSync(opts.log, JSON.stringify(line) + '\n');
      return push(entry);
    };
  }
  const dir = opts.kubeconfigDir;
  const owner = {name: server.user, token: server.token};
  const kubeconfig = dir ? writeKubeconfig(dir, 'kubeconfig', server, owner) : null;
  const viewerKubeconfig = dir ? writeKubeconfig(dir, 'kubeconfig-viewer', server, VIEWER) : null;
  const ready = {
    url: server.url,
    host: server.host,
    port: server.port,
    caFile: server.caFile || null,
    otherCaFile: server.otherCaFile || null,
    clientCaFile: server.clientCaFile || null,
    certFile: server.certFile || null,
    keyFile: server.keyFile || null,
    kubeconfig,
    viewerKubeconfig,
    token: server.token,
    user: server.user,
    viewerToken: VIEWER.token,
    pid: process.pid,
    startupMs: Math.round(process.uptime() * 1000),
  };
  process.stdout.write(JSON.stringify(ready) + '\n');
}

main().catch((e) => {
  process.stderr.write(`apiserver: ${e.stack || e}\n`);
  process.exit(1);
});
