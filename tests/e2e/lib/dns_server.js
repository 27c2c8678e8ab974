'use strict';
// A DNS server on a loopback address, for name lookup tests: a private /etc/resolv.conf that
// names it (resolvConf()) keeps every lookup of the program on loopback, away from the
// machine's resolver. Each question is answered by the table given, per name (lower case,
// without the final dot):
//   'silent'      never answered (the query is read and dropped);
//   'nxdomain'    NXDOMAIN: the name does not exist (also every name not in the table);
//   'servfail'    SERVFAIL: the server could not answer;
//   '127.0.0.1'   an IPv4 address: the answer to A questions (AAAA get no address).
//
//   const dns = await startDnsServer({'api.test': '127.0.0.1', 'slow.test': 'silent'});
//   dns.resolvConf()  the text of a resolv.conf naming only this server
//   dns.queries       [{name, type}] in arrival order (type 1 A, 28 AAAA)
//   dns.close()       also when the test ends, and at the latest after maxSeconds
//
// resolv.conf cannot name a port, so the server takes port 53 on a loopback address of its
// own (127.53.x.y), which needs root, as the mount namespaces of these tests do.

const dgram = require('node:dgram');
const nodeTest = require('node:test');

const RCODE = {nxdomain: 3, servfail: 2};

// The question of a query: its name, type and where it ends; null when it does not parse.
function question(msg) {
  if (msg.length < 12 || msg.readUInt16BE(4) !== 1) return null;
  const labels = [];
  let at = 12;
  while (at < msg.length && msg[at] !== 0) {
    const len = msg[at];
    if (len > 63 || at + 1 + len > msg.length) return null;
    labels.push(msg.toString('latin1', at + 1, at + 1 + len));
    at += 1 + len;
  }
  if (at + 5 > msg.length) return null;
  return {name: labels.join('.').toLowerCase(), type: msg.readUInt16BE(at + 1), end: at + 5};
}

function answer(msg, q, action) {
  const rcode = RCODE[action] || 0;
  const address = rcode === 0 && q.type === 1 ? action.split('.').map(Number) : null;
  const head = Buffer.alloc(12);
  head.writeUInt16BE(msg.readUInt16BE(0), 0);                   // the query's id
  head.writeUInt16BE(0x8000 | (msg.readUInt16BE(2) & 0x0100) | 0x0080 | rcode, 2);
  head.writeUInt16BE(1, 4);                                     // the question, repeated
  head.writeUInt16BE(address ? 1 : 0, 6);
  const parts = [head, msg.subarray(12, q.end)];
  if (address) {
    const record = Buffer.alloc(16);
    record.writeUInt16BE(0xc00c, 0);                            // the question's name
    record.writeUInt16BE(1, 2);                                 // A
    record.writeUInt16BE(1, 4);                                 // IN
    record.writeUInt32BE(0, 6);                                 // TTL
    record.writeUInt16BE(4, 10);
    Buffer.from(address).copy(record, 12);
    parts.push(record);
  }
  return Buffer.concat(parts);
}

async function bind(socket) {
  for (let attempt = 0; ; attempt++) {
    const host = `127.53.${1 + Math.floor(Math.random() * 254)}.${1 + Math.floor(Math.random() * 254)}`;
    try {
      await new Promise((resolve, reject) => {
        socket.once('error', reject);
        socket.bind(53, host, () => {
          socket.removeListener('error', reject);
          resolve();
        });
      });
      return host;
    } catch (err) {
      if (err.code !== 'EADDRINUSE' || attempt === 5) throw err;
    }
  }
}

async function startDnsServer(table, {maxSeconds = 120} = {}) {
  const socket = dgram.createSocket('udp4');
  const host = await bind(socket);
  const server = {
    host,
    queries: [],
    closed: false,
    // Patient settings: a lookup that waits for a silent server takes minutes.
    resolvConf: () => `nameserver ${host}\noptions timeout:30 attempts:5\n`,
    close() {
      if (server.closed) return;
      server.closed = true;
      clearTimeout(timer);
      socket.close();
    },
  };
  socket.on('message', (msg, peer) => {
    const q = question(msg);
    if (!q) return;
    server.queries.push({name: q.name, type: q.type});
    const action = table[q.name] || 'nxdomain';
    if (action === 'silent') return;
    socket.send(answer(msg, q, action), peer.port, peer.address);
  });
  const timer = setTimeout(() => server.close(), maxSeconds * 1000);
  timer.unref();
  nodeTest.after(() => server.close());
  return server;
}

module.exports = {startDnsServer};
