'use strict';
// Helpers of bench/run.sh (node's built-in modules only):
//   node bench/bench.js body                  the route body the run sends, on standard output
//   node bench/bench.js kubeconfig N FILE     a kubeconfig with N clusters, N users and N
//                                             contexts whose current context does not exist, so
//                                             a run loads and checks all of it, then aborts
//   node bench/bench.js kubeconfig-data N FILE
//                                             the same with the data real files carry: every
//                                             cluster with CA data, half the users with a client
//                                             certificate and key, half with a token (about
//                                             2.6 KB per entry, 52 MB at N = 20,000)
//   node bench/bench.js retry BIN SECONDS RUNS
//                                             RUNS runs of BIN against a local server that answers
//                                             429 with Retry-After: SECONDS eleven times; prints
//                                             JSON {total: [ms...], tenth: [ms...]} (start of the
//                                             run to its end, and to the tenth attempt)
//   node bench/bench.js front DIR CERT KEY TOKEN
//                                             the configuration of the fast front in DIR
//                                             (DIR/nginx.conf): nginx serving TLS 1.3 and HTTP/2
//                                             on a free loopback port with CERT and KEY, answering
//                                             the create POST that carries the bearer TOKEN with a
//                                             fixed 201 and the created route; prints the port
//   node bench/bench.js report DIR            the summary table from the measurements in DIR
const childProcess = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const repo = path.resolve(__dirname, '..');

// A kubeconfig with N clusters, N users and N contexts whose current context does not exist.
// caData(i) is cluster i's certificate-authority-data, user(i) the lines of user i's entry.
function writeKubeconfig(n, file, caData, user) {
  const out = fs.openSync(file, 'w');
  const write = (text) => fs.writeSync(out, text);
  write('apiVersion: v1\nkind: Config\nclusters:\n');
  for (let i = 0; i < n; i++) {
    write(`- name: cluster-${i}\n  cluster:\n    server: https://10.${i >> 16 & 255}.${i >> 8 & 255}` +
          `.${i & 255}:6443\n    certificate-authority-data: ${caData(i)}\n`);
  }
  write('users:\n');
  for (let i = 0; i < n; i++) write(`- name: user-${i}\n  user:\n${user(i)}`);
  write('contexts:\n');
  for (let i = 0; i < n; i++) {
    write(`- name: context-${i}\n  context:\n    cluster: cluster-${i}\n    user: user-${i}\n` +
          '    namespace: default\n');
  }
  write('current-context: no-such-context\n');
  fs.closeSync(out);
}

// Bytes that stand in for a DER certificate or key: fixed for a given seed, so the files are
// the same in every run, and as varied as real ones (base64 of them does not compress).
function pseudoRandomBytes(size, seed) {
  const out = [];
  for (let block = 0; out.length < size; block++) {
    out.push(...crypto.createHash('sha256').update(`${seed}/${block}`).digest());
  }
  return Buffer.from(out.slice(0, size));
}

// A kubeconfig "-data" value: base64 of a PEM block of derSize bytes (64 characters a line).
function pemData(type, derSize, seed) {
  const body = pseudoRandomBytes(derSize, seed).toString('base64').replace(/.{64}/g, '$&\n');
  const pem = `-----BEGIN ${type}-----\n${body.replace(/\n?$/, '\n')}-----END ${type}-----\n`;
  return Buffer.from(pem).toString('base64');
}

// The shape of real files: CA data of a common certificate's size (a 750-byte DER, about
// 1.4 KB as kubeconfig data) for every cluster; half the users with a token, half with a client
// certificate and an EC P-256 key (138 bytes of DER).
function writeDataKubeconfig(n, file) {
  writeKubeconfig(n, file, (i) => pemData('CERTIFICATE', 750, `ca${i}`), (i) => i % 2 === 0
    ? `    token: ${pseudoRandomBytes(30, `t${i}`).toString('hex')}\n`
    : `    client-certificate-data: ${pemData('CERTIFICATE', 750, `cert${i}`)}\n` +
      `    client-key-data: ${pemData('PRIVATE KEY', 138, `key${i}`)}\n`);
}

function runOnce(bin, args) {
  return new Promise((resolve, reject) => {
    const startWall = Date.now();
    const start = process.hrtime.bigint();
    const child = childProcess.spawn(bin, args, {stdio: ['ignore', 'ignore', 'pipe']});
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('error', reject);
    child.on('close', (status) => resolve({status, stderr, start, startWall, end: process.hrtime.bigint()}));
  });
}

async function retry(bin, seconds, runs) {
  const apiserver = require(path.join(repo, 'tests/apiserver/index.js'));
  const server = await apiserver.startServer({maxSeconds: 600});
  const dir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'pr-bench-'));
  const kubeconfig = path.join(dir, 'config');
  fs.writeFileSync(kubeconfig, JSON.stringify({
    clusters: [{name: 'b', cluster: {server: server.url, 'certificate-authority': server.caFile}}],
    users: [{name: 'b', user: {token: server.token}}],
    contexts: [{name: 'b', context: {cluster: 'b', user: 'b'}}], 'current-context': 'b'}));
  const result = {total: [], tenth: []};
  for (let i = 0; i < runs; i++) {
    const first = server.requests.length;
    server.script(Array.from({length: 11}, () => ({
      status: 429, headers: {'Retry-After': String(seconds)}, body: {kind: 'Status'}})));
    const r = await runOnce(bin, ['--kubeconfig', kubeconfig]);
    const attempts = server.requests.slice(first);
    if (r.status !== 2 || attempts.length !== 11) {
      throw new Error(`run ${i}: status ${r.status}, ${attempts.length} attempts: ${r.stderr}`);
    }
    result.total.push(Number(r.end - r.start) / 1e6);
    result.tenth.push(attempts[9].time - r.startWall);
  }
  server.close();
  fs.rmSync(dir, {recursive: true, force: true});
  process.stdout.write(JSON.stringify(result) + '\n');
}

// A port that is free on 127.0.0.1 now (nginx cannot be asked to choose one).
function freePort() {
  return new Promise((resolve, reject) => {
    const server = require('node:net').createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The fast front: one nginx process (no master, no workers, no daemon) that listens on loopback
// only, and answers the create POST with the created route when the bearer token is right (401
// otherwise, 404 for any other path), the same bytes for every client. Everything it writes
// stays in DIR.
async function writeFront(dir, cert, key, token) {
  const common = require(path.join(repo, 'tests/e2e/create_common.js'));
  const created = JSON.stringify(common.createdRoute());
  // The values go into the configuration as they are: paths bare, the token in double quotes,
  // the answer in single quotes.
  const check = (text, bad) => {
    if (bad.test(text)) throw new Error(`cannot write ${JSON.stringify(text)} into nginx.conf`);
    return text;
  };
  for (const p of [dir, cert, key]) check(p, /[\s;{}'"\\$#]/);
  check(token, /["\\$]/);
  check(created, /['\\$]/);
  const port = await freePort();
  const temp = (what) => `  ${what}_temp_path ${dir}/${what};\n`;
  fs.writeFileSync(path.join(dir, 'nginx.conf'),
      'daemon off;\nmaster_process off;\n' +
      `pid ${dir}/nginx.pid;\nerror_log ${dir}/error.log;\n` +
      'events { worker_connections 64; }\n' +
      'http {\n  access_log off;\n' +
      ['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi'].map(temp).join('') +
      '  server {\n' +
      `    listen 127.0.0.1:${port} ssl http2;\n` +
      `    ssl_certificate ${cert};\n    ssl_certificate_key ${key};\n` +
      '    ssl_protocols TLSv1.3;\n' +
      `    location = ${common.CREATE_PATH} {\n` +
      `      if ($http_authorization != "Bearer ${token}") { return 401; }\n` +
      '      if ($request_method != POST) { return 405; }\n' +
      '      default_type application/json;\n' +
      `      return 201 '${created}';\n` +
      '    }\n' +
      '    location / { return 404; }\n' +
      '  }\n}\n');
  process.stdout.write(`${port}\n`);
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

function report(dir) {
  const read = (name) => JSON.parse(fs.readFileSync(path.join(dir, name), 'utf8'));
  // The results of every round of a comparison (NAME-1.json, NAME-2.json, ...; or NAME.json)
  // merged per command: the median is taken over the runs of all rounds together.
  const hyper = (name) => {
    const files = fs.readdirSync(dir).filter((f) => f === `${name}.json` ||
                                                    new RegExp(`^${name}-\\d+\\.json$`).test(f));
    const merged = {};
    for (const f of files) {
      for (const r of read(f).results) (merged[r.command] ||= []).push(...r.times);
    }
    return Object.fromEntries(Object.entries(merged).map(([c, times]) => [c, {median: median(times)}]));
  };
  const ms = (seconds) => (seconds * 1000).toFixed(1);
  const lines = [];
  // ok: true, false, or null for a figure that is only shown
  const row = (what, value, target, ok) => lines.push(`${what.padEnd(58)} ${value.padEnd(28)} ` +
      `${target.padEnd(16)} ${ok === null ? '' : ok ? 'ok' : 'MISSED'}`.trimEnd());
  lines.push(`${'measurement'.padEnd(58)} ${'median'.padEnd(28)} ${'target'.padEnd(16)} result`);

  // The targets are judged against the fast front, next to the floor (the minimal C client);
  // curl's ratio and the local API server's figures are shown beside them.
  const front = hyper('front');
  const frontRss = read('front-rss.json');
  const floorTime = front.floor.median;
  const floorRss = median(frontRss.floor);
  for (const [name, against] of [['front', 'the fast front (nginx)'], ['run', 'the local API server']]) {
    const run = hyper(name);
    const rss = read(`${name}-rss.json`);
    const [pr, curl] = [run['publish-route'], run['curl']];
    const judged = name === 'front';
    row(`whole run over TLS + HTTP/2, ${against}`, `${ms(pr.median)} ms (curl ${ms(curl.median)})`,
        judged ? '<= 1.05x floor' : '(shown)', judged ? pr.median <= 1.05 * floorTime : null);
    lines.push(`${''.padEnd(58)} ratio to curl ${(pr.median / curl.median).toFixed(2)}`);
    if (judged) {
      lines.push(`${''.padEnd(58)} ratio to the floor ${(pr.median / floorTime).toFixed(2)}` +
                 ` (floor ${ms(floorTime)} ms)`);
    }
    const [prRss, curlRss] = [median(rss['publish-route']), median(rss.curl)];
    row('  peak RSS of that run', `${prRss} KB (curl ${curlRss})`,
        judged ? '<= 1.20x floor' : '(shown)', judged ? prRss <= 1.20 * floorRss : null);
    lines.push(`${''.padEnd(58)} ratio to curl ${(prRss / curlRss).toFixed(2)}`);
    if (judged) {
      lines.push(`${''.padEnd(58)} ratio to the floor ${(prRss / floorRss).toFixed(2)}` +
                 ` (floor ${floorRss} KB)`);
    }
  }

  const start = hyper('startup');
  const truth = start['/bin/true'].median;
  for (const name of ['publish-route -h', 'publish-route, kubeconfig missing']) {
    row(name, `${ms(start[name].median)} ms (/bin/true ${ms(truth)})`, '<= 1.25x /bin/true',
        start[name].median <= 1.25 * truth);
    lines.push(`${''.padEnd(58)} ratio ${(start[name].median / truth).toFixed(2)}`);
  }

  const kc = hyper('kubeconfig');
  const t = (n) => kc[`load ${n}`].median;
  row('load a kubeconfig: 2,000 clusters/users/contexts', `${ms(t(2000))} ms`, '', true);
  row('load a kubeconfig: 20,000', `${ms(t(20000))} ms`, '< 150 ms', t(20000) < 0.150);
  row('load a kubeconfig: 200,000', `${ms(t(200000))} ms`, '', true);
  row('  growth 2,000 -> 20,000', `${(t(20000) / t(2000)).toFixed(2)}x`, '<= 11x', t(20000) / t(2000) <= 11);
  row('  growth 20,000 -> 200,000', `${(t(200000) / t(20000)).toFixed(2)}x`, '<= 11x',
      t(200000) / t(20000) <= 11);

  const data = hyper('kcdata');
  if (data['data load 20000']) {
    const load = (n) => data[`data load ${n}`].median;
    const scan = (n) => data[`data scan ${n}`].median;
    for (const n of [2000, 20000]) {
      row(`load a kubeconfig with data: ${n} entries`, `${ms(load(n))} ms (libyaml scan ${ms(scan(n))})`,
          '<= 1.5x scan', load(n) <= 1.5 * scan(n));
      lines.push(`${''.padEnd(58)} ratio ${(load(n) / scan(n)).toFixed(2)}`);
    }
    row('  growth 2,000 -> 20,000', `${(load(20000) / load(2000)).toFixed(2)}x`, '<= 11x',
        load(20000) / load(2000) <= 11);
    const {size, kb} = read('kcdata-rss.json');
    const limit = (1.5 * size + 16 * 1024 * 1024) / 1024;
    row('  peak RSS of the 20,000 load', `${median(kb)} KB (file ${(size / 1024).toFixed(0)} KB)`,
        `<= ${limit.toFixed(0)} KB`, median(kb) <= limit);
    const small = hyper('small');
    const [failing, help] = [small['10 entries, context missing'].median, small['help'].median];
    row('10-entry kubeconfig, context missing (whole run)', `${ms(failing)} ms (-h ${ms(help)})`,
        '<= 1.3x -h', failing <= 1.3 * help);
    lines.push(`${''.padEnd(58)} ratio ${(failing / help).toFixed(2)}`);
  }

  const r1 = read('retry1.json');
  const r0 = read('retry0.json');
  row('11 attempts, Retry-After: 1 (whole run)', `${median(r1.total).toFixed(0)} ms`, '<= 10300 ms',
      median(r1.total) <= 10300);
  row('11 attempts, Retry-After: 0 (whole run)', `${median(r0.total).toFixed(0)} ms`, '< 100 ms',
      median(r0.total) < 100);
  row('  ... up to the 10th attempt', `${median(r0.tenth).toFixed(0)} ms`, '', true);
  process.stdout.write(lines.join('\n') + '\n');
}

const [command, ...args] = process.argv.slice(2);
if (command === 'body') {
  process.stdout.write(require(path.join(repo, 'tests/e2e/create_common.js')).ROUTE_BODY);
} else if (command === 'kubeconfig') {
  writeKubeconfig(Number(args[0]), args[1], () => 'TUlJQmtUQ0NBVGVnQXdJQkFnSUk=',
                  (i) => `    token: token-${i}-0123456789abcdef\n`);
} else if (command === 'kubeconfig-data') {
  writeDataKubeconfig(Number(args[0]), args[1]);
} else if (command === 'retry') {
  retry(args[0], Number(args[1]), Number(args[2])).catch((e) => {
    console.error(e.message);
    process.exit(1);
  });
} else if (command === 'front') {
  writeFront(...args).catch((e) => {
    console.error(e.message);
    process.exit(1);
  });
} else if (command === 'report') {
  report(args[0]);
} else {
  console.error('usage: node bench/bench.js body | kubeconfig N FILE | kubeconfig-data N FILE |' +
                ' retry BIN S RUNS | front DIR CERT KEY TOKEN | report DIR');
  process.exit(2);
}
