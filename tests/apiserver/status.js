'use strict';
// Kubernetes Status objects ("kind":"Status","apiVersion":"v1") in the form and wording that a
// Kubernetes API server answers with. Member order follows the server's JSON encoding:
// kind, apiVersion, metadata, status, message, reason, details, code.

// Go's %q for the texts met here (names, users): JSON string quoting.
const q = (text) => JSON.stringify(String(text));

function status(code, reason, message, details) {
  const s = {kind: 'Status', apiVersion: 'v1', metadata: {}, status: 'Failure', message};
  if (reason) s.reason = reason;
  if (details !== undefined) s.details = details;
  s.code = code;
  return s;
}

// details in the server's member order: name, group, kind, causes; empty ones left out.
function details({name, group, kind, causes} = {}) {
  const d = {};
  if (name) d.name = name;
  if (group) d.group = group;
  if (kind) d.kind = kind;
  if (causes && causes.length) d.causes = causes;
  return d;
}

// "ingressroutes.traefik.io", or "users" for the core group.
function qualified(resource, group) {
  return group ? `${resource}.${group}` : resource;
}

const unauthorized = () => status(401, 'Unauthorized', 'Unauthorized');

// attrs: {user, verb, resource, subresource, group, namespace, name}
function forbidden(attrs, reason = '') {
  const res = attrs.subresource ? `${attrs.resource}/${attrs.subresource}` : attrs.resource;
  let msg = `User ${q(attrs.user)} cannot ${attrs.verb} resource ${q(res)} in API group ` +
            q(attrs.group || '');
  msg += attrs.namespace ? ` in the namespace ${q(attrs.namespace)}` : ' at the cluster scope';
  if (reason) msg += ': ' + reason;
  const qr = qualified(attrs.resource, attrs.group);
  const head = attrs.name ? `${qr} ${q(attrs.name)} is forbidden` : `${qr} is forbidden`;
  return status(403, 'Forbidden', `${head}: ${msg}`,
                details({name: attrs.name, group: attrs.group, kind: attrs.resource}));
}

// A request for a path that the server does not serve.
const pathNotFound = () =>
  status(404, 'NotFound', 'the server could not find the requested resource', {});

const notFound = (resource, group, name) =>
  status(404, 'NotFound', `${qualified(resource, group)} ${q(name)} not found`,
         details({name, group, kind: resource}));

const alreadyExists = (resource, group, name) =>
  status(409, 'AlreadyExists', `${qualified(resource, group)} ${q(name)} already exists`,
         details({name, group, kind: resource}));

const badRequest = (message) => status(400, 'BadRequest', message);

// causes: [{reason, message, field}] from the schema check; kind is the object's Kind.
function invalid(kind, group, name, causes) {
  const errs = causes.map((c) => `${c.field}: ${c.message}`);
  const list = errs.length === 1 ? errs[0] : `[${errs.join(', ')}]`;
  return status(422, 'Invalid', `${qualified(kind, group)} ${q(name)} is invalid: ${list}`,
                details({name, group, kind, causes}));
}

const unsupportedMediaType = (accepted) =>
  status(415, 'UnsupportedMediaType',
         'the body of the request was in an unknown format - accepted media types include: ' +
             accepted.join(', '));

const notAcceptable = (accepted) =>
  status(406, 'NotAcceptable',
         'only the following media types are accepted: ' + accepted.join(', '));

const methodNotSupported = (resource, group, method) =>
  status(405, 'MethodNotAllowed',
         `${method} is not supported on resources of kind ${q(qualified(resource, group))}`,
         details({group, kind: resource}));

// The priority-and-fairness refusal; it goes with a Retry-After header of the same seconds.
const tooManyRequests = (seconds = 1) =>
  status(429, 'TooManyRequests', 'Too many requests, please try again later.',
         {retryAfterSeconds: seconds});

module.exports = {
  tooManyRequests,
  status,
  details,
  unauthorized,
  forbidden,
  pathNotFound,
  notFound,
  alreadyExists,
  badRequest,
  invalid,
  unsupportedMediaType,
  notAcceptable,
  methodNotSupported,
};
