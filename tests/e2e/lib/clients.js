'use strict';
// Small HTTP clients (node's own http, https and http2) for tests that talk to the local API
// server directly, and a sample route like the one the tool publishes.
//
//   request1(server, {method, path, headers, data, tlsOpts}) -> {status, headers, rawHeaders,
//       body (Buffer), text, json}      one HTTP/1.1 request on a fresh connection
//   request2(server, {...})             the same over HTTP/2 (a fresh session)
//   route(name = 'maple-notes', priority = 10)   an IngressRoute object
//   body(obj)                           its JSON text with the final line break
//   bearer(server), jsonPost(server, obj, extraHeaders)   request options for a create
//   statusBody(code, reason, message, details)   a failure Status as the server writes it
//   ROUTES, UA                          the create path and the tool's user agent

const http = require('node:http');
const http2 = require('node:http2');
const https = require('node:https');
const tls = require('node:tls');

const ROUTES = '/apis/traefik.io/v1alpha1/namespaces/default/ingressroutes';
const UA = 'publish-route/v0.0.0 (linux/amd64) kubernetes/$Format';

function route(name = 'maple-notes', priority = 10) {
  return {
    kind: 'IngressRoute',
    apiVersion: 'traefik.io/v1alpha1',
    metadata: {name},
    spec: {
      entryPoints: ['websecure', 'web'],
      routes: [{
        kind: 'Rule', match: 'Host(`maple-notes.example.test`)', middlewares: [],
        observability: {accessLogs: true, metrics: true, tracing: true}, priority,
        services: [{
          kind: 'Service', name: 'external-db-svc', namespace: 'default', passHostHeader: false,
          port: 80, responseForwarding: {flushInterval: '10ms'}, scheme: 'http',
          sticky: {cookie: {httpOnly: false, name: '', secure: false}}, strategy: 'wrr',
          weight: 0,
        }],
      }],
    },
  };
}

const body = (obj) => JSON.stringify(obj) + '\n';

// One HTTP/1.1 request; resolves {status, headers, rawHeaders, body (Buffer), text, json}.
function request1(server, {method = 'GET', path: p = ROUTES, headers = {}, data, tlsOpts = {}}) {
  const mod = server.url.startsWith('https:') ? https : http;
  return new Promise((resolve, reject) => {
    const req = mod.request({
      host: server.host, port: server.port, method, path: p, ca: server.caPem, agent: false,
      headers: {'user-agent': UA, ...headers}, ...tlsOpts,
    }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('error', reject);
      res.on('end', () => resolve(answer(res.statusCode, res.headers, res.rawHeaders,
                                         Buffer.concat(chunks))));
    });
    req.on('error', reject);
    req.end(data);
  });
}

// One HTTP/2 request on a fresh session. Over TLS the connection is node's plain TLS client,
// which sends a server name (SNI) only when tlsOpts names one, and so never an IP address
// (node 18's HTTP/2 client would send the URL's address as the name).
function request2(server, {method = 'GET', path: p = ROUTES, headers = {}, data, tlsOpts = {}}) {
  return new Promise((resolve, reject) => {
    const createConnection = () => tls.connect({
      host: server.host, port: server.port, ca: server.caPem, ALPNProtocols: ['h2'], ...tlsOpts,
    });
    const session = http2.connect(server.url,
                                  server.url.startsWith('https:') ? {createConnection} : {});
    session.on('error', reject);
    const req = session.request({':method': method, ':path': p, 'user-agent': UA, ...headers});
    const chunks = [];
    let head;
    req.on('response', (hs) => (head = hs));
    req.on('data', (c) => chunks.push(c));
    req.on('error', (e) => {
      session.close();
      reject(e);
    });
    req.on('end', () => {
      session.close();
      resolve(answer(head[':status'], head, null, Buffer.concat(chunks)));
    });
    req.end(data);
  });
}

function answer(status, headers, rawHeaders, buf) {
  let json;
  try {
    json = JSON.parse(buf.toString('utf8'));
  } catch {
    json = undefined;
  }
  return {status, headers, rawHeaders, body: buf, text: buf.toString('utf8'), json};
}

const bearer = (server) => ({'authorization': 'Bearer ' + server.token});
const jsonPost = (server, obj, extra = {}) => ({
  method: 'POST',
  headers: {'content-type': 'application/json', accept: 'application/json, */*', ...bearer(server),
            ...extra},
  data: body(obj),
});

const statusBody = (code, reason, message, details) => {
  const s = {kind: 'Status', apiVersion: 'v1', metadata: {}, status: 'Failure', message, reason};
  if (details) s.details = details;
  s.code = code;
  return JSON.stringify(s) + '\n';
};

module.exports = {ROUTES, UA, route, body, request1, request2, bearer, jsonPost, statusBody};
