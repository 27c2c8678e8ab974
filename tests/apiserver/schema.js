'use strict';
// The structural schema of Traefik's IngressRoute custom resource (traefik.io/v1alpha1) and the
// server-side processing of a created object against it, as the API server does for custom
// resources: null values of fields that are not nullable are dropped, unknown fields are
// pruned (reported as "unknown field" warnings, or refused with fieldValidation=Strict), and
// the rest is validated, giving field causes in the server's wording.

const str = {type: 'string'};
const bool = {type: 'boolean'};
const int = {type: 'integer'};
const obj = (properties, required = []) => ({type: 'object', properties, required});
const arr = (items) => ({type: 'array', items});
const intOrString = {intOrString: true};

const cookie = obj({
  domain: str,
  httpOnly: bool,
  maxAge: int,
  name: str,
  partitioned: bool,
  path: str,
  sameSite: {type: 'string', enum: ['none', 'lax', 'strict']},
  secure: bool,
});

const service = obj({
  healthCheck: obj({
    followRedirects: bool, headers: {type: 'object', additionalProperties: str},
    hostname: str, interval: intOrString, method: str, mode: str, path: str, port: int,
    scheme: str, status: int, timeout: intOrString,
  }),
  kind: {type: 'string', enum: ['Service', 'TraefikService']},
  name: str,
  namespace: str,
  nativeLB: bool,
  nodePortLB: bool,
  passHostHeader: bool,
  port: intOrString,
  responseForwarding: obj({flushInterval: str}),
  scheme: str,
  serversTransport: str,
  sticky: obj({cookie}),
  strategy: {type: 'string', enum: ['wrr', 'p2c', 'RoundRobin']},
  weight: {type: 'integer', minimum: 0},
}, ['name']);

const route = obj({
  kind: {type: 'string', enum: ['Rule']},
  match: str,
  middlewares: arr(obj({name: str, namespace: str}, ['name'])),
  observability: obj({accessLogs: bool, metrics: bool, traceVerbosity: str, tracing: bool}),
  priority: {type: 'integer', maximum: 9223372036854774807},
  services: arr(service),
  syntax: str,
}, ['match']);

const ingressRouteSpec = obj({
  entryPoints: arr(str),
  routes: arr(route),
  tls: obj({
    certResolver: str,
    domains: arr(obj({main: str, sans: arr(str)})),
    options: obj({name: str, namespace: str}, ['name']),
    secretName: str,
    store: obj({name: str, namespace: str}, ['name']),
  }),
}, ['routes']);

// Metadata members a client may set; the server fills the rest.
const metadataFields = new Set([
  'name', 'generateName', 'namespace', 'selfLink', 'uid', 'resourceVersion', 'generation',
  'creationTimestamp', 'deletionTimestamp', 'deletionGracePeriodSeconds', 'labels',
  'annotations', 'ownerReferences', 'finalizers', 'managedFields',
]);

function jsonType(v) {
  if (v === null) return 'null';
  if (Array.isArray(v)) return 'array';
  if (typeof v === 'number') return Number.isInteger(v) ? 'integer' : 'number';
  return typeof v;  // string, boolean, object
}

function goValue(v) {
  return typeof v === 'string' ? JSON.stringify(v) : String(v);
}

function typeCause(field, want, v) {
  const got = jsonType(v);
  return {
    reason: 'FieldValueTypeInvalid',
    message: `Invalid value: "${got}": ${field} in body must be of type ${want}: "${got}"`,
    field,
  };
}

// Drops null members and unknown fields of `value` in place (recording unknown paths), then
// returns the validation causes for what remains.
function walk(schema, value, path, unknown, causes) {
  if (schema.intOrString) {
    const t = jsonType(value);
    if (t !== 'integer' && t !== 'string') causes.push(typeCause(path, 'integer,string', value));
    return;
  }
  const t = jsonType(value);
  const want = schema.type;
  const typeOk = t === want || (want === 'number' && t === 'integer');
  if (!typeOk) {
    causes.push(typeCause(path, want, value));
    return;
  }
  if (want === 'object') {
    for (const key of Object.keys(value)) {
      const sub = schema.properties ? schema.properties[key] : schema.additionalProperties;
      const subPath = path ? `${path}.${key}` : key;
      if (value[key] === null) {
        delete value[key];
      } else if (!sub) {
        unknown.push(subPath);
        delete value[key];
      } else {
        walk(sub, value[key], subPath, unknown, causes);
      }
    }
    for (const key of schema.required || []) {
      if (!(key in value)) {
        causes.push({reason: 'FieldValueRequired', message: 'Required value',
                     field: path ? `${path}.${key}` : key});
      }
    }
  } else if (want === 'array') {
    value.forEach((item, k) => {
      if (item === null) {
        causes.push(typeCause(`${path}[${k}]`, schema.items.type || 'integer,string', item));
      } else {
        walk(schema.items, item, `${path}[${k}]`, unknown, causes);
      }
    });
  } else {
    if (schema.enum && !schema.enum.includes(value)) {
      causes.push({
        reason: 'FieldValueNotSupported',
        message: `Unsupported value: ${goValue(value)}: supported values: ` +
                 schema.enum.map((e) => JSON.stringify(e)).join(', '),
        field: path,
      });
    }
    if (schema.minimum !== undefined && value < schema.minimum) {
      causes.push({
        reason: 'FieldValueInvalid',
        message: `Invalid value: ${value}: ${path} in body should be greater than or equal to ` +
                 `${schema.minimum}`,
        field: path,
      });
    }
    if (schema.maximum !== undefined && value > schema.maximum) {
      causes.push({
        reason: 'FieldValueInvalid',
        message: `Invalid value: ${value}: ${path} in body should be less than or equal to ` +
                 `${schema.maximum}`,
        field: path,
      });
    }
  }
}

const DNS1123_SUBDOMAIN = /^[a-z0-9]([-a-z0-9]*[a-z0-9])?(\.[a-z0-9]([-a-z0-9]*[a-z0-9])?)*$/;

function nameCauses(name) {
  const causes = [];
  const field = 'metadata.name';
  if (name.length > 253) {
    causes.push({reason: 'FieldValueInvalid', field,
                 message: `Invalid value: ${JSON.stringify(name)}: must be no more than 253 ` +
                          'characters'});
  }
  if (!DNS1123_SUBDOMAIN.test(name)) {
    causes.push({
      reason: 'FieldValueInvalid', field,
      message: `Invalid value: ${JSON.stringify(name)}: a lowercase RFC 1123 subdomain must ` +
               "consist of lower case alphanumeric characters, '-' or '.', and must start " +
               "and end with an alphanumeric character (e.g. 'example.com', regex used for " +
               "validation is '[a-z0-9]([-a-z0-9]*[a-z0-9])?(\\.[a-z0-9]([-a-z0-9]*[a-z0-9])?)*')",
    });
  }
  return causes;
}

// Processes a decoded IngressRoute in place. Returns {unknown: [paths], causes: [...]}.
// The caller has already checked that `obj` is an object with a string name (or none).
function processIngressRoute(object) {
  const unknown = [];
  const causes = [];
  for (const key of Object.keys(object)) {
    if (!['apiVersion', 'kind', 'metadata', 'spec'].includes(key)) {
      unknown.push(key);
      delete object[key];
    }
  }
  const meta = object.metadata || {};
  for (const key of Object.keys(meta)) {
    if (!metadataFields.has(key)) {
      unknown.push(`metadata.${key}`);
      delete meta[key];
    }
  }
  if (!meta.name && !meta.generateName) {
    causes.push({reason: 'FieldValueRequired',
                 message: 'Required value: name or generateName is required',
                 field: 'metadata.name'});
  } else if (meta.name) {
    causes.push(...nameCauses(meta.name));
  }
  if (object.spec === null) delete object.spec;
  if (object.spec !== undefined) walk(ingressRouteSpec, object.spec, 'spec', unknown, causes);
  return {unknown, causes};
}

// The managed-fields set (FieldsV1) of an object: every member as "f:<key>"; nested objects
// also carry "." for themselves. Lists of this schema are atomic, so they are leaves.
function fieldSet(value) {
  const out = {};
  for (const [k, v] of Object.entries(value)) {
    if (v && typeof v === 'object' && !Array.isArray(v) && Object.keys(v).length) {
      out[`f:${k}`] = {'.': {}, ...fieldSet(v)};
    } else {
      out[`f:${k}`] = {};
    }
  }
  return out;
}

// FieldsV1 of a created object: metadata.labels/annotations and spec, not the identity fields.
function managedFieldsV1(object) {
  const tracked = {};
  const meta = object.metadata || {};
  const metaTracked = {};
  for (const key of ['annotations', 'labels', 'finalizers', 'ownerReferences']) {
    if (meta[key] !== undefined) metaTracked[key] = meta[key];
  }
  if (Object.keys(metaTracked).length) tracked.metadata = metaTracked;
  if (object.spec !== undefined) tracked.spec = object.spec;
  const fs = fieldSet(tracked);
  // metadata itself has no "." entry in the server's sets.
  if (fs['f:metadata']) delete fs['f:metadata']['.'];
  return fs;
}

module.exports = {processIngressRoute, managedFieldsV1, jsonType};
