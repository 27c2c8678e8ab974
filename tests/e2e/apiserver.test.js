'use strict';
// Tests of the local API server with node's own HTTP clients: every other end-to-end test
// trusts its answers and its request log.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const zlib = require('node:zlib');
const {describe, test} = require('node:test');

const h = require('./lib/harness');
const {ROUTES, UA, route, body, request1, request2, bearer, jsonPost, statusBody} =
    require('./lib/clients');

describe('creating and reading routes', () => {
  test('201 with server fields, stored, read back; duplicate 409; missing 404', async () => {
    const server = await h.startApiServer();
    const before = Date.now();
    const created = await request1(server, jsonPost(server, route()));
    assert.equal(created.status, 201);
    assert.equal(created.headers['content-type'], 'application/json');
    const meta = created.json.metadata;
    assert.equal(meta.name, 'maple-notes');
    assert.equal(meta.namespace, 'default');
    assert.match(meta.uid, /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
    assert.match(meta.resourceVersion, /^\d+$/);
    assert.equal(meta.generation, 1);
    assert.match(meta.creationTimestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
    assert.ok(Date.parse(meta.creationTimestamp) >= Math.floor(before / 1000) * 1000);
    assert.deepEqual(meta.managedFields, [{
      apiVersion: 'traefik.io/v1alpha1', fieldsType: 'FieldsV1',
      fieldsV1: {'f:spec': {'.': {}, 'f:entryPoints': {}, 'f:routes': {}}},
      manager: 'publish-route', operation: 'Update', time: meta.creationTimestamp,
    }]);
    assert.deepEqual(created.json.spec, route().spec);
    // Custom resources come back as the server's generic maps: keys in sorted order.
    assert.deepEqual(Object.keys(created.json), ['apiVersion', 'kind', 'metadata', 'spec']);
    assert.ok(created.text.endsWith('}\n'));

    assert.equal(server.routes().length, 1);
    assert.deepEqual(server.route('default', 'maple-notes'), created.json);

    const read = await request1(server, {headers: bearer(server), path: ROUTES + '/maple-notes'});
    assert.equal(read.status, 200);
    assert.deepEqual(read.json, created.json);

    const again = await request1(server, jsonPost(server, route()));
    assert.equal(again.status, 409);
    assert.equal(again.text, statusBody(409, 'AlreadyExists',
                                        'ingressroutes.traefik.io "maple-notes" already exists',
                                        {name: 'maple-notes', group: 'traefik.io',
                                         kind: 'ingressroutes'}));
    assert.equal(server.routes().length, 1);

    const missing = await request1(server, {headers: bearer(server), path: ROUTES + '/other'});
    assert.equal(missing.status, 404);
    assert.equal(missing.text, statusBody(404, 'NotFound', 'ingressroutes.traefik.io "other" not found',
                                          {name: 'other', group: 'traefik.io', kind: 'ingressroutes'}));
  });

  test('bad bodies and requests get the server\'s 400, 404, 415 and 422 answers', async () => {
    const server = await h.startApiServer();
    const badPriority = route('maple-notes', 'ten');
    const cases = [
      {name: 'priority not an integer', opts: jsonPost(server, badPriority), status: 422,
       body: statusBody(422, 'Invalid',
                        'IngressRoute.traefik.io "maple-notes" is invalid: spec.routes[0].priority: ' +
                        'Invalid value: "string": spec.routes[0].priority in body must be of type ' +
                        'integer: "string"',
                        {name: 'maple-notes', group: 'traefik.io', kind: 'IngressRoute', causes: [{
                          reason: 'FieldValueTypeInvalid',
                          message: 'Invalid value: "string": spec.routes[0].priority in body must ' +
                                   'be of type integer: "string"',
                          field: 'spec.routes[0].priority'}]})},
      {name: 'two faults, missing match and fractional weight',
       opts: jsonPost(server, (() => {
         const r = route();
         delete r.spec.routes[0].match;
         r.spec.routes[0].services[0].weight = 1.5;
         return r;
       })()),
       status: 422,
       message: 'IngressRoute.traefik.io "maple-notes" is invalid: [spec.routes[0].services[0].weight: ' +
                'Invalid value: "number": spec.routes[0].services[0].weight in body must be of type ' +
                'integer: "number", spec.routes[0].match: Required value]'},
      {name: 'no name', opts: jsonPost(server, {...route(), metadata: {}}), status: 422,
       message: 'IngressRoute.traefik.io "" is invalid: metadata.name: Required value: name or ' +
                'generateName is required'},
      {name: 'another kind', opts: jsonPost(server, {...route(), kind: 'Service'}), status: 422,
       message: 'IngressRoute.traefik.io "maple-notes" is invalid: kind: Invalid value: "Service": ' +
                'must be IngressRoute'},
      {name: 'not JSON', opts: {...jsonPost(server, {}), data: 'not json'}, status: 400,
       body: statusBody(400, 'BadRequest',
                        'the object provided is unrecognized (must be of type IngressRoute): ' +
                        "couldn't get version/kind; json parse error: invalid character 'o' in " +
                        "literal null (expecting 'u') (6e6f74206a736f6e)")},
      {name: 'another API version', opts: jsonPost(server, {...route(), apiVersion: 'v1'}), status: 400,
       message: 'the API version in the data (v1) does not match the expected API version ' +
                '(traefik.io/v1alpha1)'},
      {name: 'name of the wrong type', opts: jsonPost(server, {...route(), metadata: {name: 7}}),
       status: 400,
       message: 'IngressRoute in version "v1alpha1" cannot be handled as a IngressRoute: json: ' +
                'cannot unmarshal number into Go struct field ObjectMeta.metadata.name of type string'},
      {name: 'wrong content type',
       opts: jsonPost(server, route(), {'content-type': 'application/vnd.kubernetes.protobuf'}),
       status: 415,
       body: statusBody(415, 'UnsupportedMediaType',
                        'the body of the request was in an unknown format - accepted media types ' +
                        'include: application/json, application/yaml')},
      {name: 'unknown namespace',
       opts: {...jsonPost(server, route()), path: '/apis/traefik.io/v1alpha1/namespaces/nope/ingressroutes'},
       status: 404, message: 'namespaces "nope" not found'},
      {name: 'unknown path', opts: {headers: bearer(server), path: '/apis/traefik.io/v1/foo'},
       status: 404,
       body: statusBody(404, 'NotFound', 'the server could not find the requested resource', {})},
    ];
    for (const c of cases) {
      const got = await request1(server, c.opts);
      assert.equal(got.status, c.status, c.name);
      if (c.body) assert.equal(got.text, c.body, c.name);
      if (c.message) assert.equal(got.json.message, c.message, c.name);
      assert.equal(got.json.code, c.status, c.name);
    }
    assert.equal(server.routes().length, 0);
  });

  test('unknown fields are pruned with a warning; gzip for large answers', async () => {
    const server = await h.startApiServer({gzipThreshold: 100});
    const r = route();
    r.spec.routes[0].colour = 'blue';
    r.spec.routes[0].middlewares = null;
    const got = await request1(server, jsonPost(server, r, {'accept-encoding': 'gzip'}));
    assert.equal(got.status, 201);
    assert.equal(got.headers['warning'], '299 - "unknown field \\"spec.routes[0].colour\\""');
    assert.equal(got.headers['content-encoding'], 'gzip');
    const decoded = JSON.parse(zlib.gunzipSync(got.body));
    assert.equal('colour' in decoded.spec.routes[0], false);
    assert.equal('middlewares' in decoded.spec.routes[0], false);
  });
});

describe('authentication and authorization', () => {
  const bob = {name: 'bob', token: 'bob-token', password: 'bob-pass', groups: ['dev']};

  test('401 for wrong or missing credentials, 403 without the right', async () => {
    const server = await h.startApiServer({
      users: [{name: 'admin', token: 'admin-token', groups: ['system:masters']}, bob],
    });
    const unauthorized = statusBody(401, 'Unauthorized', 'Unauthorized');
    const forbiddenBob = statusBody(
        403, 'Forbidden',
        'ingressroutes.traefik.io is forbidden: User "bob" cannot create resource "ingressroutes" ' +
        'in API group "traefik.io" in the namespace "default"',
        {group: 'traefik.io', kind: 'ingressroutes'});
    const post = (headers, tlsOpts) => request1(server, {
      method: 'POST', data: body(route()), tlsOpts,
      headers: {'content-type': 'application/json', ...headers},
    });
    const basic = (u, p) => 'Basic ' + Buffer.from(`${u}:${p}`).toString('base64');
    const cert = server.clientCert('bob', {groups: ['dev']});
    const untrusted = server.clientCert('admin', {groups: ['system:masters'], untrusted: true});
    const cases = [
      {name: 'wrong token', headers: {authorization: 'Bearer nope'}, status: 401, body: unauthorized},
      {name: 'no credentials', headers: {}, status: 401, body: unauthorized},
      {name: 'wrong password', headers: {authorization: basic('bob', 'x')}, status: 401,
       body: unauthorized},
      {name: 'untrusted client certificate', tlsOpts: {cert: untrusted.certPem, key: untrusted.keyPem},
       status: 401, body: unauthorized},
      {name: 'bob by token', headers: {authorization: 'Bearer bob-token'}, status: 403,
       body: forbiddenBob},
      {name: 'bob by basic auth', headers: {authorization: basic('bob', 'bob-pass')}, status: 403,
       body: forbiddenBob},
      {name: 'bob by client certificate', tlsOpts: {cert: cert.certPem, key: cert.keyPem},
       status: 403, body: forbiddenBob},
    ];
    for (const c of cases) {
      const got = await post(c.headers || {}, c.tlsOpts || {});
      assert.equal(got.status, c.status, c.name);
      assert.equal(got.text, c.body, c.name);
    }
    assert.equal(server.requests[6].clientCert.CN, 'bob');
    assert.deepEqual(server.requests[6].user.groups, ['dev', 'system:authenticated']);

    // A rule gives bob the right; a client certificate of the masters group is enough too.
    server.rules.push({users: ['bob'], verbs: ['create'], apiGroups: ['traefik.io'],
                       resources: ['ingressroutes'], namespaces: ['default']});
    assert.equal((await post({authorization: 'Bearer bob-token'})).status, 201);
    const master = server.clientCert('carol', {groups: ['system:masters']});
    const second = await request1(server, {...jsonPost(server, route('second')), headers: {
      'content-type': 'application/json'}, tlsOpts: {cert: master.certPem, key: master.keyPem}});
    assert.equal(second.status, 201);
    assert.equal(second.json.metadata.managedFields[0].manager, 'publish-route');
  });

  test('anonymous requests when allowed run as system:anonymous', async () => {
    const server = await h.startApiServer({anonymous: true});
    const got = await request1(server, {method: 'POST', data: body(route()),
                                        headers: {'content-type': 'application/json'}});
    assert.equal(got.status, 403);
    assert.equal(got.json.message,
                 'ingressroutes.traefik.io is forbidden: User "system:anonymous" cannot create ' +
                 'resource "ingressroutes" in API group "traefik.io" in the namespace "default"');
  });

  test('impersonation needs the right to impersonate', async () => {
    const server = await h.startApiServer({
      users: [{name: 'admin', token: 'admin-token', groups: ['system:masters']}, bob],
    });
    const imp = {'impersonate-user': 'alice', 'impersonate-group': ['system:masters', 'dev'],
                 'impersonate-extra-scopes%20x': 'view'};
    const ok = await request1(server, jsonPost(server, route(), imp));
    assert.equal(ok.status, 201);
    assert.deepEqual(server.requests[0].user, {
      name: 'alice', groups: ['system:masters', 'dev', 'system:authenticated'], uid: '',
      extra: {'scopes x': ['view']}, impersonatedBy: 'admin'});

    const refused = await request1(server, jsonPost(server, route('other'),
                                                    {authorization: 'Bearer bob-token',
                                                     'impersonate-user': 'alice'}));
    assert.equal(refused.status, 403);
    assert.equal(refused.text, statusBody(
        403, 'Forbidden',
        'users "alice" is forbidden: User "bob" cannot impersonate resource "users" in API ' +
        'group "" at the cluster scope', {name: 'alice', kind: 'users'}));

    server.rules.push({users: ['bob'], verbs: ['impersonate'], resources: ['users'],
                       apiGroups: ['']});
    const group = await request1(server, jsonPost(server, route('other'), {
      authorization: 'Bearer bob-token', 'impersonate-user': 'alice',
      'impersonate-group': 'system:masters'}));
    assert.equal(group.json.message,
                 'groups "system:masters" is forbidden: User "bob" cannot impersonate resource ' +
                 '"groups" in API group "" at the cluster scope');
  });
});

describe('scripted answers', () => {
  test('status, headers, bodies and gzip as scripted, then normal handling', async () => {
    const server = await h.startApiServer();
    server.script([
      {status: 503, headers: {'Retry-After': '2', 'Warning': ['299 - "one"', '299 - "two"']},
       body: 'busy\n'},
      {status: 200, contentType: null, body: {kind: 'IngressRoute'}, gzip: true},
      {status: 200, body: 'x', gzip: 'invalid'},
      {status: 418},
    ]);
    const first = await request1(server, {headers: bearer(server)});
    assert.equal(first.status, 503);
    assert.equal(first.headers['retry-after'], '2');
    assert.equal(first.headers['content-type'], 'text/plain; charset=utf-8');
    assert.equal(first.text, 'busy\n');
    const warnings = [];
    for (let i = 0; i < first.rawHeaders.length; i += 2) {
      if (first.rawHeaders[i].toLowerCase() === 'warning') warnings.push(first.rawHeaders[i + 1]);
    }
    assert.deepEqual(warnings, ['299 - "one"', '299 - "two"']);

    const second = await request1(server, {headers: bearer(server)});
    assert.equal(second.headers['content-type'], undefined);
    assert.equal(second.headers['content-encoding'], 'gzip');
    assert.equal(zlib.gunzipSync(second.body).toString(), '{"kind":"IngressRoute"}\n');

    const third = await request1(server, {headers: bearer(server)});
    assert.equal(third.headers['content-encoding'], 'gzip');
    assert.throws(() => zlib.gunzipSync(third.body));

    const fourth = await request2(server, {headers: bearer(server)});
    assert.equal(fourth.status, 418);
    assert.equal(fourth.body.length, 0);

    // The queue is empty: the server handles the request itself.
    const normal = await request1(server, {headers: bearer(server), path: ROUTES + '/x'});
    assert.equal(normal.status, 404);
    assert.deepEqual(server.requests.map((r) => [r.scripted, r.status]),
                     [[true, 503], [true, 200], [true, 200], [true, 418], [false, 404]]);
  });

  test('resets, raw answers, stalls', async () => {
    const server = await h.startApiServer();
    server.script([
      {reset: 'before'},
      {status: 200, body: {kind: 'IngressRoute', metadata: {name: 'x'}}, reset: 'middle'},
      {reset: 'before'},
      {raw: 'HTTP/1.1 2x0 Broken\r\n\r\n'},
      {raw: 'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabc'},
    ]);
    await assert.rejects(request1(server, {}), {code: 'ECONNRESET'});
    await assert.rejects(request1(server, {}), /aborted|ECONNRESET/);
    await assert.rejects(request2(server, {}), /NGHTTP2_INTERNAL_ERROR|ERR_HTTP2_STREAM_ERROR/);
    await assert.rejects(request1(server, {}), {code: 'HPE_INVALID_STATUS'});
    await assert.rejects(request1(server, {}), /aborted|ECONNRESET|terminated/);
    assert.deepEqual(server.requests.map((r) => r.status), ['reset', 200, 'reset', 'raw', 'raw']);

    server.script({stall: true});
    const stalled = request1(server, {});
    await server.waitForRequests(6);
    await server.close();
    await assert.rejects(stalled, {code: 'ECONNRESET'});
  });
});

describe('request log and TLS', () => {
  test('protocol, ALPN, headers as received and client certificate subject', async () => {
    const server = await h.startApiServer();
    const cert = server.clientCert('dave', {groups: ['ops', 'system:masters']});
    const extra = {'X-Mixed-Case': 'v'};
    await request1(server, {...jsonPost(server, route(), extra),
                            tlsOpts: {ALPNProtocols: ['http/1.1']}});
    await request2(server, {...jsonPost(server, route('second'), {'x-multi': ['a', 'b']}),
                            tlsOpts: {cert: cert.certPem, key: cert.keyPem}});
    const [one, two] = server.requests;
    assert.equal(one.protocol, 'HTTP/1.1');
    assert.equal(one.alpn, 'http/1.1');
    assert.equal(one.pseudo, null);
    assert.ok(one.rawHeaders.some(([n, v]) => n === 'X-Mixed-Case' && v === 'v'));
    assert.equal(one.headers['content-type'], 'application/json');
    assert.equal(one.headers['user-agent'], UA);
    assert.deepEqual(one.json, route());
    assert.equal(one.text, body(route()));
    assert.equal(one.clientCert, null);
    assert.equal(one.user.name, 'admin');

    assert.equal(two.protocol, 'HTTP/2');
    assert.equal(two.alpn, 'h2');
    assert.equal(two.pseudo[':method'], 'POST');
    assert.equal(two.pseudo[':path'], ROUTES);
    assert.equal(two.authority, `127.0.0.1:${server.port}`);
    assert.deepEqual(two.rawHeaders.slice(0, 4).map(([n]) => n).sort(),
                     [':authority', ':method', ':path', ':scheme']);
    assert.deepEqual(two.headers['x-multi'], ['a', 'b']);
    assert.deepEqual(two.clientCert, {CN: 'dave', O: ['ops', 'system:masters'],
                                      issuer: 'publish-route-client-ca'});
    assert.equal(two.servername, null);  // no SNI for an IP address
    assert.notEqual(one.connection, two.connection);
    // The client certificate wins over the bearer token, as the server's authenticator order has it.
    assert.equal(two.user.name, 'dave');
  });

  test('http/1.1 only server; named certificate; wrong CA', async () => {
    const h1 = await h.startApiServer({http2: false});
    await request1(h1, {headers: bearer(h1), path: '/version',
                        tlsOpts: {ALPNProtocols: ['h2', 'http/1.1']}});
    assert.equal(h1.requests[0].protocol, 'HTTP/1.1');
    assert.equal(h1.requests[0].alpn, 'http/1.1');

    const named = await h.startApiServer({certName: 'api.internal.test'});
    const ok = await request2(named, {headers: bearer(named), path: '/version',
                                      tlsOpts: {servername: 'api.internal.test'}});
    assert.equal(ok.status, 200);
    assert.equal(named.requests[0].servername, 'api.internal.test');
    await assert.rejects(request1(named, {path: '/version'}), {code: 'ERR_TLS_CERT_ALTNAME_INVALID'});
    await assert.rejects(request1(h1, {path: '/version', tlsOpts: {ca: h1.otherCaPem}}),
                         {code: 'UNABLE_TO_VERIFY_LEAF_SIGNATURE'});
    assert.equal(fs.readFileSync(named.caFile, 'utf8'), named.caPem);

    const required = await h.startApiServer({clientCerts: 'require'});
    await assert.rejects(request1(required, {path: '/version'}));
    const cert = required.clientCert('eve');
    const withCert = await request1(required, {path: '/version',
                                               tlsOpts: {cert: cert.certPem, key: cert.keyPem}});
    assert.equal(withCert.status, 200);
  });

  test('plain HTTP serves without authentication', async () => {
    const server = await h.startApiServer({tls: false});
    assert.match(server.url, /^http:\/\/127\.0\.0\.1:\d+$/);
    const got = await request1(server, {method: 'POST', data: body(route()),
                                        headers: {'content-type': 'application/json'}});
    assert.equal(got.status, 201);
    assert.equal(server.requests[0].tls, false);
    assert.equal(server.requests[0].servername, null);
  });
});
