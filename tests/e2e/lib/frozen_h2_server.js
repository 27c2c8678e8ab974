'use strict';
// An HTTP/2 server in a process of its own that reads one request and then freezes: its event
// loop blocks, so it answers nothing (no PING acknowledgement either) while its kernel still
// acknowledges every TCP segment. Made for the HTTP/2 health tests, which need a peer that is
// hung but not gone.
//
//   node frozen_h2_server.js KEY_FILE CERT_FILE FREEZE_MS
// Prints {"port": N} once listening. After reading a request it freezes for FREEZE_MS, then
// exits; it also exits by itself after 60 s if no request ever comes.
const fs = require('node:fs');
const http2 = require('node:http2');

const [keyFile, certFile, freezeMs] = process.argv.slice(2);
const server = http2.createSecureServer({key: fs.readFileSync(keyFile),
  cert: fs.readFileSync(certFile)});
server.on('sessionError', () => {});
server.on('stream', (stream) => {
  stream.on('error', () => {});
  stream.resume();
  stream.on('end', () => {
    // Let the frames in flight (the SETTINGS acknowledgement) leave, then stop dead.
    setTimeout(() => {
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, Number(freezeMs));
      process.exit(0);
    }, 50);
  });
});
server.listen(0, '127.0.0.1', () => {
  process.stdout.write(JSON.stringify({port: server.address().port}) + '\n');
});
setTimeout(() => process.exit(0), 60000).unref();
