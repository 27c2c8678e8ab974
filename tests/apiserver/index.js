'use strict';
// The local Kubernetes API server stand-in and the test proxy. In-process use: see
// tests/e2e/lib/harness.js; as a separate program: main.js.

const {ApiServer, startServer} = require('./server');
const {Proxy, startProxy} = require('./proxy');
const {SocksProxy, startSocksProxy} = require('./socks');
const status = require('./status');

module.exports = {ApiServer, startServer, Proxy, startProxy, SocksProxy, startSocksProxy, status};
