'use strict';
// Certificates for the local API server, made fresh for every process with the openssl command
// line tool (EC P-256 keys: fast to make). Nothing is cached across processes; within a process
// the set is made once and shared by all servers.
//
//   ca         signs the server certificates; what a kubeconfig names as certificate-authority.
//   server     for 127.0.0.1, ::1 and localhost, signed by ca.
//   intermediate  a CA that ca signed: trusting it alone is trusting a chain's middle.
//   serverPair(dns, profile)  what a server serves for `dns` (made on demand; no dns: server):
//              by default a certificate valid for that one DNS name only, signed by ca;
//              'cn-only' one that names dns in its subject CN only, without subjectAltName;
//              'intermediate' one issued by intermediate, served with it as its chain.
//   otherCa    an unrelated CA: trusting it instead of ca must fail verification.
//   clientCa   issues user certificates (CN = user name, O = groups); the servers trust it for
//              client authentication.
//   client(user, groups, untrusted) a user certificate from clientCa (untrusted: from otherCa).

const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {promisify} = require('node:util');

const execFile = promisify(childProcess.execFile);

// A minimal config, so that the machine's openssl.cnf adds nothing of its own.
const OPENSSL_CONFIG = '[req]\ndistinguished_name = dn\n[dn]\n';

let shared = null;  // Promise of the process-wide set

class CertSet {
  constructor(dir) {
    this.dir = dir;
    this.config = path.join(dir, 'openssl.cnf');
    fs.writeFileSync(this.config, OPENSSL_CONFIG);
    this.clientCache = new Map();
    this.namedCache = new Map();
    this.counter = 0;
  }

  // Arguments for one `openssl req -x509` run that makes a key and its certificate.
  reqArgs(name, subject, extensions, issuer) {
    const args = ['req', '-x509', '-config', this.config, '-newkey', 'ec', '-pkeyopt',
                  'ec_paramgen_curve:P-256', '-nodes', '-days', '2', '-subj', subject,
                  '-keyout', path.join(this.dir, name + '.key'),
                  '-out', path.join(this.dir, name + '.crt')];
    if (issuer) args.push('-CA', issuer.certFile, '-CAkey', issuer.keyFile);
    for (const e of extensions) args.push('-addext', e);
    return args;
  }

  pair(name) {
    const certFile = path.join(this.dir, name + '.crt');
    const keyFile = path.join(this.dir, name + '.key');
    return {
      certFile, keyFile,
      certPem: fs.readFileSync(certFile, 'utf8'),
      keyPem: fs.readFileSync(keyFile, 'utf8'),
    };
  }

  async make(name, subject, extensions, issuer) {
    await execFile('openssl', this.reqArgs(name, subject, extensions, issuer));
    return this.pair(name);
  }

  makeSync(name, subject, extensions, issuer) {
    childProcess.execFileSync('openssl', this.reqArgs(name, subject, extensions, issuer),
                              {stdio: ['ignore', 'ignore', 'pipe']});
    return this.pair(name);
  }

  static caExtensions() {
    return ['basicConstraints=critical,CA:TRUE', 'keyUsage=critical,keyCertSign,cRLSign'];
  }

  static serverExtensions(altNames) {
    return ['basicConstraints=critical,CA:FALSE', 'keyUsage=critical,digitalSignature',
            'extendedKeyUsage=serverAuth', 'subjectAltName=' + altNames];
  }

  async init() {
    const [ca, otherCa, clientCa] = await Promise.all([
      this.make('ca', '/CN=publish-route-test-ca', CertSet.caExtensions()),
      this.make('other-ca', '/CN=unrelated-test-ca', CertSet.caExtensions()),
      this.make('client-ca', '/CN=publish-route-client-ca', CertSet.caExtensions()),
    ]);
    this.ca = ca;
    this.otherCa = otherCa;
    this.clientCa = clientCa;
    // Both signed by ca, so made side by side.
    [this.server, this.intermediate] = await Promise.all([
      this.make('server', '/CN=127.0.0.1',
                CertSet.serverExtensions('IP:127.0.0.1,IP:::1,DNS:localhost'), ca),
      this.make('intermediate-ca', '/CN=publish-route-intermediate-ca', CertSet.caExtensions(), ca),
    ]);
    return this;
  }

  async serverPair(dns, profile = '') {
    if (!dns) return this.server;
    if (!/^[A-Za-z0-9.-]+$/.test(dns)) throw new Error(`bad DNS name ${dns}`);
    const key = `${profile} ${dns}`;
    if (!this.namedCache.has(key)) this.namedCache.set(key, this.makeServer(dns, profile));
    return this.namedCache.get(key);
  }

  async makeServer(dns, profile) {
    const name = ['server', profile, dns].filter(Boolean).join('-');
    const extensions = CertSet.serverExtensions('DNS:' + dns);
    if (!profile) return this.make(name, '/CN=' + dns, extensions, this.ca);
    if (profile === 'cn-only') {
      return this.make(name, '/CN=' + dns,
                       extensions.filter((e) => !e.startsWith('subjectAltName=')), this.ca);
    }
    if (profile === 'intermediate') {
      const leaf = await this.make(name, '/CN=' + dns, extensions, this.intermediate);
      return {...leaf, certPem: leaf.certPem + this.intermediate.certPem};
    }
    throw new Error(`unknown certificate profile ${profile}`);
  }

  // A client certificate for `user` with one O per group.
  client(user, groups = [], untrusted = false) {
    const key = JSON.stringify([user, groups, untrusted]);
    if (!this.clientCache.has(key)) {
      const escape = (s) => String(s).replace(/[\\/=+]/g, (c) => '\\' + c);
      const subject = groups.map((g) => '/O=' + escape(g)).join('') + '/CN=' + escape(user);
      const name = `client-${++this.counter}`;
      this.clientCache.set(key, this.makeSync(
          name, subject, ['basicConstraints=critical,CA:FALSE',
                          'keyUsage=critical,digitalSignature', 'extendedKeyUsage=clientAuth'],
          untrusted ? this.otherCa : this.clientCa));
    }
    return this.clientCache.get(key);
  }
}

// The process-wide certificate set, made on first use in a directory removed at exit.
function certificates() {
  if (!shared) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pr-apiserver-certs-'));
    process.on('exit', () => fs.rmSync(dir, {recursive: true, force: true}));
    shared = new CertSet(dir).init();
  }
  return shared;
}

module.exports = {certificates};
