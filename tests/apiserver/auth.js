'use strict';
// Authentication, impersonation and authorization in the manner of a Kubernetes API server:
//   1. a client certificate verified against the client CA (user = CN, groups = O), else a
//      bearer token, else basic auth, each mapped to a configured user; a credential that is
//      presented but not accepted ends in 401; no credential at all is 401 too unless
//      anonymous requests are allowed (user system:anonymous, group system:unauthenticated);
//   2. Impersonate-User/-Group/-Uid/-Extra-* headers, each checked as an "impersonate"
//      request of the authenticated user;
//   3. RBAC-like rules: a request is allowed when one rule matches it.

const status = require('./status');

function matches(list, value) {
  return !list || list.includes('*') || list.includes(value);
}

// rule: {users, groups, verbs, apiGroups, resources, namespaces, names}; attrs as below.
function ruleAllows(rule, user, attrs) {
  if (rule.users || rule.groups) {
    const byUser = rule.users && (rule.users.includes('*') || rule.users.includes(user.name));
    const byGroup = rule.groups &&
                    (rule.groups.includes('*') || user.groups.some((g) => rule.groups.includes(g)));
    if (!byUser && !byGroup) return false;
  }
  const resource = attrs.subresource ? `${attrs.resource}/${attrs.subresource}` : attrs.resource;
  const resourceOk = !rule.resources || rule.resources.includes('*') ||
                     rule.resources.includes(resource) ||
                     (attrs.subresource && rule.resources.includes(`${attrs.resource}/*`));
  return matches(rule.verbs, attrs.verb) && matches(rule.apiGroups, attrs.group || '') &&
         resourceOk && matches(rule.namespaces, attrs.namespace || '') &&
         matches(rule.names, attrs.name || '');
}

function allowed(rules, user, attrs) {
  return rules.some((r) => ruleAllows(r, user, attrs));
}

function withAuthenticated(groups) {
  const out = [...groups];
  if (!out.includes('system:authenticated')) out.push('system:authenticated');
  return out;
}

function headerValues(pairs, name) {
  return pairs.filter(([n]) => n === name).map(([, v]) => v);
}

// info: {pairs: [[lowercase name, value]], clientCert: {CN, O, authorized} | null}
// Returns {user} or {answer: Status object}.
function authenticate(config, info) {
  if (info.clientCert) {
    if (info.clientCert.authorized) {
      return {user: {name: info.clientCert.CN, groups: withAuthenticated(info.clientCert.O),
                     uid: '', extra: {}}};
    }
  }
  let failed = Boolean(info.clientCert && !info.clientCert.authorized);
  const auth = headerValues(info.pairs, 'authorization')[0];
  if (auth !== undefined) {
    const parts = auth.trim().split(' ');
    const scheme = (parts[0] || '').toLowerCase();
    if (scheme === 'bearer' && parts.length >= 2 && parts[1] !== '') {
      const u = config.users.find((x) => x.token !== undefined && x.token === parts[1]);
      if (u) return {user: userRecord(u)};
      failed = true;
    } else if (scheme === 'basic' && parts.length >= 2) {
      const decoded = Buffer.from(parts[1], 'base64').toString('utf8');
      const colon = decoded.indexOf(':');
      const name = colon < 0 ? decoded : decoded.slice(0, colon);
      const password = colon < 0 ? '' : decoded.slice(colon + 1);
      const u = config.users.find((x) => x.password !== undefined && x.name === name &&
                                         x.password === password);
      if (u) return {user: userRecord(u)};
      failed = true;
    }
  }
  if (!failed && config.anonymous) {
    return {user: {name: 'system:anonymous', groups: ['system:unauthenticated'], uid: '',
                   extra: {}}};
  }
  return {answer: status.unauthorized()};
}

function userRecord(u) {
  return {name: u.name, groups: withAuthenticated(u.groups || []), uid: u.uid || '',
          extra: u.extra || {}};
}

// The wording of the impersonation list in the server's 500 answer.
function impersonationList(reqs) {
  return '[' + reqs.map((r) => `{${r.kind}  ${r.name}  authentication.k8s.io/v1  ${r.field}}`)
      .join(' ') + ']';
}

// Applies impersonation headers. Returns {user} (possibly unchanged) or {answer, code,
// contentType?} for a refusal.
function impersonate(config, user, pairs, requestUri) {
  const requestedUser = headerValues(pairs, 'impersonate-user')[0];
  const groups = headerValues(pairs, 'impersonate-group');
  const uids = headerValues(pairs, 'impersonate-uid');
  const extra = {};
  for (const [n, v] of pairs) {
    if (n.startsWith('impersonate-extra-')) {
      let key = n.slice('impersonate-extra-'.length);
      try {
        key = decodeURIComponent(key);
      } catch {
        // An undecodable key is taken as it is, as the server does.
      }
      (extra[key] = extra[key] || []).push(v);
    }
  }
  const reqs = [];
  if (requestedUser) reqs.push({kind: 'User', name: requestedUser, field: '',
                                attrs: {resource: 'users', group: '', name: requestedUser}});
  for (const g of groups) {
    reqs.push({kind: 'Group', name: g, field: '', attrs: {resource: 'groups', group: '', name: g}});
  }
  for (const [k, vs] of Object.entries(extra)) {
    for (const v of vs) {
      reqs.push({kind: 'UserExtra', name: v, field: k,
                 attrs: {resource: 'userextras', subresource: k, group: 'authentication.k8s.io',
                         name: v}});
    }
  }
  for (const u of uids) {
    reqs.push({kind: 'UID', name: u, field: '',
               attrs: {resource: 'uids', group: 'authentication.k8s.io', name: u}});
  }
  if (reqs.length === 0) return {user};
  if (!requestedUser) {
    return {
      code: 500,
      contentType: 'text/plain; charset=utf-8',
      answer: `Internal Server Error: ${JSON.stringify(requestUri)}: requested ` +
              `${impersonationList(reqs)} without impersonating a user\n`,
    };
  }
  for (const r of reqs) {
    const attrs = {...r.attrs, verb: 'impersonate', user: user.name, namespace: ''};
    if (!allowed(config.rules, user, attrs)) return {code: 403, answer: status.forbidden(attrs)};
  }
  const newGroups = [...groups];
  if (requestedUser === 'system:anonymous') {
    if (!newGroups.includes('system:unauthenticated')) newGroups.push('system:unauthenticated');
  } else if (!newGroups.includes('system:authenticated')) {
    newGroups.push('system:authenticated');
  }
  return {user: {name: requestedUser, groups: newGroups, uid: uids[0] || '', extra,
                 impersonatedBy: user.name}};
}

module.exports = {authenticate, impersonate, allowed};
