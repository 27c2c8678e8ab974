'use strict';
// The resource side of the server: request paths parsed as the API server does (resource and
// non-resource requests), authorization, content negotiation, and the IngressRoute handlers
// (create, get, list, delete) over an in-memory store. Other served paths: /version,
// /healthz, /livez, /readyz and the traefik.io/v1alpha1 resource list. Everything else is 404.

const crypto = require('node:crypto');

const auth = require('./auth');
const {goJson, sortedKeys, toYaml} = require('./encode');
const {jsonSyntaxError} = require('./jsonsyntax');
const {processIngressRoute, managedFieldsV1} = require('./schema');
const status = require('./status');

const GROUP = 'traefik.io';
const VERSION = 'v1alpha1';
const GROUP_VERSION = `${GROUP}/${VERSION}`;
const RESOURCE = 'ingressroutes';
const KIND = 'IngressRoute';
const MEDIA_TYPES = ['application/json', 'application/yaml'];
const MAX_BODY = 3 * 1024 * 1024;

let resourceVersion = 1000;

function timestamp(date) {
  return date.toISOString().replace(/\.\d+Z$/, 'Z');
}

class Store {
  constructor() {
    this.objects = new Map();  // "ns/name" -> object
  }

  get(namespace, name) {
    const o = this.objects.get(`${namespace}/${name}`);
    return o === undefined ? undefined : structuredClone(o);
  }

  all() {
    return [...this.objects.values()].map((o) => structuredClone(o));
  }

  has(namespace, name) {
    return this.objects.has(`${namespace}/${name}`);
  }

  // Adds the server's fields to `object` (already checked) and keeps it.
  create(object, namespace, {manager, time, dryRun}) {
    const meta = object.metadata = object.metadata || {};
    if (!object.apiVersion) object.apiVersion = GROUP_VERSION;
    if (!object.kind) object.kind = KIND;
    meta.namespace = namespace;
    meta.uid = crypto.randomUUID();
    meta.resourceVersion = String(++resourceVersion);
    meta.generation = 1;
    meta.creationTimestamp = timestamp(time);
    delete meta.selfLink;
    delete meta.deletionTimestamp;
    delete meta.deletionGracePeriodSeconds;
    const entry = {manager, operation: 'Update', apiVersion: GROUP_VERSION,
                   time: timestamp(time), fieldsType: 'FieldsV1', fieldsV1: managedFieldsV1(object)};
    if (!manager) delete entry.manager;
    meta.managedFields = [entry];
    const stored = sortedKeys(object);
    if (!dryRun) this.objects.set(`${namespace}/${meta.name}`, stored);
    return structuredClone(stored);
  }

  delete(namespace, name) {
    const o = this.get(namespace, name);
    this.objects.delete(`${namespace}/${name}`);
    return o;
  }
}

// The request's resource attributes, in the way the API server reads a request path.
function requestInfo(method, path) {
  const parts = path.split('/').filter((p) => p !== '');
  const verbs = {POST: 'create', GET: 'get', PUT: 'update', PATCH: 'patch', DELETE: 'delete',
                 HEAD: 'get'};
  const info = {resourceRequest: false, verb: (verbs[method] || method).toLowerCase(), path};
  let rest;
  if (parts[0] === 'apis' && parts.length >= 3) {
    info.group = parts[1];
    info.version = parts[2];
    rest = parts.slice(3);
  } else if (parts[0] === 'api' && parts.length >= 2) {
    info.group = '';
    info.version = parts[1];
    rest = parts.slice(2);
  } else {
    info.verb = method.toLowerCase();
    return info;
  }
  if (rest.length === 0) {
    info.verb = method.toLowerCase();
    return info;
  }
  info.resourceRequest = true;
  if (rest[0] === 'namespaces' && rest.length >= 2) {
    if (rest.length === 2) {
      info.resource = 'namespaces';
      info.name = rest[1];
      info.namespace = rest[1];
    } else {
      info.namespace = rest[1];
      [info.resource, info.name, info.subresource] = rest.slice(2);
    }
  } else {
    [info.resource, info.name, info.subresource] = rest;
  }
  info.namespace = info.namespace || '';
  info.name = info.name || '';
  if (!info.name && info.verb === 'get') info.verb = 'list';
  if (!info.name && info.verb === 'delete') info.verb = 'deletecollection';
  info.extraParts = rest.length > (rest[0] === 'namespaces' ? 5 : 3);
  return info;
}

function nonResourceAllowed(rules, user, verb, path) {
  return rules.some((r) => {
    if (!r.nonResourceURLs) return false;
    if (r.users || r.groups) {
      const byUser = r.users && (r.users.includes('*') || r.users.includes(user.name));
      const byGroup = r.groups && user.groups.some((g) => r.groups.includes(g) ||
                                                          r.groups.includes('*'));
      if (!byUser && !byGroup) return false;
    }
    const verbOk = !r.verbs || r.verbs.includes('*') || r.verbs.includes(verb);
    const pathOk = r.nonResourceURLs.some(
        (u) => u === '*' || u === path || (u.endsWith('*') && path.startsWith(u.slice(0, -1))));
    return verbOk && pathOk;
  });
}

// Media ranges of an Accept header, in order, with q > 0.
function acceptRanges(value) {
  if (value === undefined) return [];
  return value.split(',').map((part) => {
    const [type, ...params] = part.trim().split(';').map((s) => s.trim());
    let q = 1;
    for (const p of params) {
      const m = /^q=([0-9.]+)$/i.exec(p);
      if (m) q = Number(m[1]);
    }
    return {type: type.toLowerCase(), q};
  }).filter((r) => r.type && r.q > 0).sort((a, b) => b.q - a.q);
}

// The media type to answer in, or null when the client accepts none of ours.
function outputMediaType(ctx) {
  const value = ctx.pairs.filter(([n]) => n === 'accept').map(([, v]) => v).join(',');
  const ranges = acceptRanges(value || undefined);
  if (ranges.length === 0) return 'application/json';
  for (const r of ranges) {
    if (r.type === '*/*' || r.type === 'application/*' || r.type === 'application/json') {
      return 'application/json';
    }
    if (r.type === 'application/yaml') return 'application/yaml';
  }
  return null;
}

// Encodes an answer object in the negotiated media type and sets its Content-Type.
function encodeFor(ctx, object, headers) {
  const type = ctx.mediaType || 'application/json';
  if (type === 'application/yaml') {
    headers['Content-Type'] = 'application/yaml';
    return toYaml(object);
  }
  headers['Content-Type'] = 'application/json';
  return goJson(object);
}

function header(ctx, name) {
  const p = ctx.pairs.find(([n]) => n === name);
  return p ? p[1] : undefined;
}

function query(ctx) {
  return new URLSearchParams(ctx.entry.query);
}

function dispatch(ctx, user) {
  const {server, entry} = ctx;
  const info = requestInfo(entry.method, entry.path);
  ctx.mediaType = outputMediaType(ctx) || 'application/json';

  if (!info.resourceRequest) {
    if (server.authn && !nonResourceAllowed(server.rules, user, info.verb, info.path)) {
      return server.sendStatus(ctx, status.status(
          403, 'Forbidden', `forbidden: User "${user.name}" cannot ${info.verb} path ` +
                            `"${info.path}"`, {}));
    }
    return nonResource(ctx, info);
  }
  if (server.authn) {
    const attrs = {user: user.name, verb: info.verb, resource: info.resource,
                   subresource: info.subresource, group: info.group,
                   namespace: info.namespace, name: info.name};
    if (!auth.allowed(server.rules, user, attrs)) {
      return server.sendStatus(ctx, status.forbidden(attrs));
    }
  }
  const served = server.served && info.group === GROUP && info.version === VERSION &&
                 info.resource === RESOURCE && !info.subresource && !info.extraParts;
  if (!served) return server.sendStatus(ctx, status.pathNotFound());
  if (!info.namespace && info.verb !== 'list') return server.sendStatus(ctx, status.pathNotFound());
  switch (info.verb) {
    case 'create':
      return create(ctx, info, user);
    case 'get':
      return get(ctx, info);
    case 'list':
      return list(ctx, info);
    case 'delete':
      return remove(ctx, info);
    default:
      return server.sendStatus(ctx, status.methodNotSupported(RESOURCE, GROUP, info.verb));
  }
}

function nonResource(ctx, info) {
  const {server} = ctx;
  const p = info.path;
  if (ctx.entry.method !== 'GET') return server.sendStatus(ctx, status.pathNotFound());
  if (p === '/healthz' || p === '/livez' || p === '/readyz') {
    return server.send(ctx, 200, 'ok', {'Content-Type': 'text/plain; charset=utf-8',
                                        'X-Content-Type-Options': 'nosniff'});
  }
  if (p === '/version') {
    return server.send(ctx, 200, {
      major: '1', minor: '30', gitVersion: 'v1.30.0', gitCommit: '0000000000000000000000000000000000000000',
      gitTreeState: 'clean', buildDate: '2024-04-17T00:00:00Z', goVersion: 'go1.22.2',
      compiler: 'gc', platform: 'linux/amd64',
    });
  }
  if (server.served && p === `/apis/${GROUP}/${VERSION}`) {
    return server.send(ctx, 200, {
      kind: 'APIResourceList', apiVersion: 'v1', groupVersion: GROUP_VERSION,
      resources: [{name: RESOURCE, singularName: 'ingressroute', namespaced: true, kind: KIND,
                   verbs: ['delete', 'deletecollection', 'get', 'list', 'patch', 'create',
                           'update', 'watch']}],
    });
  }
  return server.sendStatus(ctx, status.pathNotFound());
}

function mediaTypeOf(value) {
  return value.split(';')[0].trim().toLowerCase();
}

function create(ctx, info, user) {
  const {server, body} = ctx;
  if (outputMediaType(ctx) === null) {
    return server.sendStatus(ctx, status.notAcceptable(MEDIA_TYPES));
  }
  const contentType = header(ctx, 'content-type');
  const mediaType = contentType ? mediaTypeOf(contentType) : 'application/json';
  if (!MEDIA_TYPES.includes(mediaType)) {
    return server.sendStatus(ctx, status.unsupportedMediaType(MEDIA_TYPES));
  }
  if (body.length > MAX_BODY) {
    return server.sendStatus(ctx, status.status(413, 'RequestEntityTooLarge',
                                                 `Request entity too large: limit is ${MAX_BODY}`));
  }
  const decoded = decode(body, mediaType);
  if (decoded.error) return server.sendStatus(ctx, status.badRequest(decoded.error));
  const object = decoded.object;
  const params = query(ctx);
  const validation = params.get('fieldValidation') || 'Warn';
  if (!['Ignore', 'Warn', 'Strict'].includes(validation)) {
    return server.sendStatus(ctx, status.badRequest(
        `fieldValidation parameter unsupported: ${validation}, must be one of Ignore, Warn, Strict`));
  }
  const meta = object.metadata;
  if (meta.namespace && meta.namespace !== info.namespace) {
    return server.sendStatus(ctx, status.badRequest(
        'the namespace of the provided object does not match the namespace sent on the request'));
  }
  const {unknown, causes} = processIngressRoute(object);
  if (validation === 'Strict' && unknown.length) {
    const list = unknown.map((u) => `unknown field "${u}"`).join(', ');
    return server.sendStatus(ctx, status.badRequest(
        `${KIND} in version "${VERSION}" cannot be handled as a ${KIND}: strict decoding error: ${list}`));
  }
  if (object.kind !== KIND) {
    causes.unshift({reason: 'FieldValueInvalid', field: 'kind',
                    message: `Invalid value: ${JSON.stringify(object.kind)}: must be ${KIND}`});
  }
  if (!meta.name && meta.generateName) {
    meta.name = meta.generateName + crypto.randomBytes(3).toString('hex').slice(0, 5);
  }
  if (causes.length) {
    return server.sendStatus(ctx, status.invalid(KIND, GROUP, meta.name || '', causes));
  }
  if (!server.namespaces.has(info.namespace)) {
    return server.sendStatus(ctx, status.notFound('namespaces', '', info.namespace));
  }
  if (server.store.has(info.namespace, meta.name)) {
    return server.sendStatus(ctx, status.alreadyExists(RESOURCE, GROUP, meta.name));
  }
  const ua = header(ctx, 'user-agent') || '';
  const manager = params.get('fieldManager') || ua.split('/')[0];
  const dryRun = params.getAll('dryRun').includes('All');
  const stored = server.store.create(object, info.namespace, {manager, time: new Date(), dryRun});
  const headers = {};
  if (validation === 'Warn' && unknown.length) {
    headers['Warning'] = unknown.map((u) => `299 - ${JSON.stringify(`unknown field "${u}"`)}`);
  }
  server.send(ctx, 201, stored, headers);
}

// Decodes a create body into an object with metadata, or gives the 400 message.
function decode(body, mediaType) {
  const summary = () => {
    if (body.length === 0) return '<empty>';
    const cut = body.subarray(0, 30);
    const more = body.length > 30 ? ' ...' : '';
    return body[0] === 0x7b ? cut.toString('utf8') + more : cut.toString('hex') + more;
  };
  const unrecognized = (err) =>
    `the object provided is unrecognized (must be of type ${KIND}): ${err} (${summary()})`;
  if (mediaType === 'application/yaml' && body.length && body[0] !== 0x7b) {
    return {error: unrecognized('couldn\'t get version/kind; yaml documents other than JSON ' +
                                'are not understood by this server')};
  }
  const syntax = jsonSyntaxError(body);
  if (syntax) return {error: unrecognized(`couldn't get version/kind; json parse error: ${syntax}`)};
  const object = JSON.parse(body.toString('utf8'));
  if (object === null || typeof object !== 'object' || Array.isArray(object)) {
    const what = object === null ? 'null' : Array.isArray(object) ? 'array' :
                 typeof object === 'string' ? 'string' : typeof object === 'boolean' ? 'bool' :
                 'number';
    if (what === 'null') {
      return {error: unrecognized('Object \'Kind\' is missing in \'null\'')};
    }
    return {error: unrecognized(
        `couldn't get version/kind; json parse error: json: cannot unmarshal ${what} into Go ` +
        'value of type struct { APIVersion string "json:\\"apiVersion,omitempty\\""; Kind ' +
        'string "json:\\"kind,omitempty\\"" }')};
  }
  for (const key of ['apiVersion', 'kind']) {
    if (object[key] !== undefined && object[key] !== null && typeof object[key] !== 'string') {
      const t = Array.isArray(object[key]) ? 'array' : typeof object[key] === 'boolean' ? 'bool' :
                typeof object[key];
      return {error: unrecognized(`couldn't get version/kind; json parse error: json: cannot ` +
                                  `unmarshal ${t} into Go struct field .${key} of type string`)};
    }
  }
  if (!object.apiVersion) object.apiVersion = GROUP_VERSION;
  if (!object.kind) object.kind = KIND;
  if (object.apiVersion !== GROUP_VERSION) {
    return {error: `the API version in the data (${object.apiVersion}) does not match the ` +
                   `expected API version (${GROUP_VERSION})`};
  }
  if (object.metadata === null || object.metadata === undefined) object.metadata = {};
  const meta = object.metadata;
  const objectError = (field, t, want) =>
    `${KIND} in version "${VERSION}" cannot be handled as a ${KIND}: json: cannot unmarshal ` +
    `${t} into Go struct field ObjectMeta.metadata.${field} of type ${want}`;
  const goType = (v) => Array.isArray(v) ? 'array' : v === null ? 'null' :
                        typeof v === 'boolean' ? 'bool' : typeof v;
  if (typeof meta !== 'object' || Array.isArray(meta)) {
    return {error: `${KIND} in version "${VERSION}" cannot be handled as a ${KIND}: json: ` +
                   `cannot unmarshal ${goType(meta)} into Go struct field ` +
                   `${KIND}.metadata of type v1.ObjectMeta`};
  }
  for (const field of ['name', 'generateName', 'namespace']) {
    if (meta[field] !== undefined && meta[field] !== null && typeof meta[field] !== 'string') {
      return {error: objectError(field, goType(meta[field]), 'string')};
    }
  }
  for (const field of ['labels', 'annotations']) {
    const v = meta[field];
    if (v === undefined || v === null) continue;
    if (typeof v !== 'object' || Array.isArray(v)) {
      return {error: objectError(field, goType(v), 'map[string]string')};
    }
    for (const x of Object.values(v)) {
      if (typeof x !== 'string') return {error: objectError(field, goType(x), 'string')};
    }
  }
  return {object};
}

function get(ctx, info) {
  const o = ctx.server.store.get(info.namespace, info.name);
  if (!o) return ctx.server.sendStatus(ctx, status.notFound(RESOURCE, GROUP, info.name));
  ctx.server.send(ctx, 200, o);
}

function list(ctx, info) {
  const items = ctx.server.store.all().filter(
      (o) => !info.namespace || o.metadata.namespace === info.namespace);
  ctx.server.send(ctx, 200, {apiVersion: GROUP_VERSION, items, kind: `${KIND}List`,
                             metadata: {continue: '', resourceVersion: String(resourceVersion)}});
}

function remove(ctx, info) {
  const o = ctx.server.store.delete(info.namespace, info.name);
  if (!o) return ctx.server.sendStatus(ctx, status.notFound(RESOURCE, GROUP, info.name));
  ctx.server.send(ctx, 200, {kind: 'Status', apiVersion: 'v1', metadata: {}, status: 'Success',
                             details: {name: info.name, group: GROUP, kind: RESOURCE,
                                       uid: o.metadata.uid}});
}

module.exports = {Store, dispatch, encodeFor, requestInfo};
