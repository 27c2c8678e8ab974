'use strict';
// What we ship and what we send, checked against the schemas of the field: deploy/'s objects
// against the Kubernetes API's published schemas, the create call's body (as the local API
// server received it from the real binary) against Traefik's IngressRoute schema. The schema
// packages are pinned in tests/e2e/package.json and installed by scripts/install-deps.sh
// (npm ci). Each check also refuses a deliberately broken copy, so it is known to bite. These
// schemas allow fields they do not know, so the broken copies break types, enums and
// required fields.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./lib/harness');
const {CREATE_PATH, ROUTE_BODY, setUp} = require('./create_common');

function need(module) {
  try {
    return require(module);
  } catch (e) {
    if (e.code !== 'MODULE_NOT_FOUND') throw e;
    throw new Error(`${module} is not installed: run npm ci in tests/e2e ` +
                    '(scripts/install-deps.sh does)');
  }
}
const YAML = need('yaml');
const {ServiceAccount} = need('kubernetes-models/v1');
const {Role, RoleBinding} = need('kubernetes-models/rbac.authorization.k8s.io/v1');
const {Job} = need('kubernetes-models/batch/v1');
const {IngressRoute} = need('@kubernetes-models/traefik/traefik.io/v1alpha1');

// The model of each kind the manifest holds, a change that makes an object invalid, and the
// validator's refusal of it.
const KINDS = {
  ServiceAccount: {model: ServiceAccount, apiVersion: 'v1',
    breakIt: (o) => { o.automountServiceAccountToken = 'yes'; },
    refusal: 'data/automountServiceAccountToken must be boolean'},
  Role: {model: Role, apiVersion: 'rbac.authorization.k8s.io/v1',
    breakIt: (o) => { o.rules[0].verbs = 'create'; },
    refusal: 'data/rules/0/verbs must be array'},
  RoleBinding: {model: RoleBinding, apiVersion: 'rbac.authorization.k8s.io/v1',
    breakIt: (o) => { delete o.roleRef; },
    refusal: 'data must have required property roleRef'},
  Job: {model: Job, apiVersion: 'batch/v1',
    breakIt: (o) => { delete o.spec.template.spec.containers[0].name; },
    refusal: 'data/spec/template/spec/containers/0 must have required property name'},
};

// The schema's verdict on `object`: null when valid, else the validator's message.
function refusal(Model, object) {
  try {
    new Model(object).validate();
    return null;
  } catch (e) {
    return e.message;
  }
}

test('deploy/publish-route.yaml holds valid Kubernetes objects', async (t) => {
  const file = path.join(h.repoRoot, 'deploy', 'publish-route.yaml');
  const docs = YAML.parseAllDocuments(fs.readFileSync(file, 'utf8'));
  for (const doc of docs) assert.deepEqual(doc.errors, []);
  const objects = docs.map((doc) => doc.toJS());
  assert.deepEqual(objects.map((o) => o.kind), ['ServiceAccount', 'Role', 'RoleBinding', 'Job']);
  for (const object of objects) {
    await t.test(object.kind, () => {
      const kind = KINDS[object.kind];
      assert.equal(object.apiVersion, kind.apiVersion);
      assert.equal(refusal(kind.model, object), null);
      const broken = structuredClone(object);
      kind.breakIt(broken);
      assert.equal(refusal(kind.model, broken), kind.refusal);
    });
  }
});

test("the create call's body is a valid Traefik IngressRoute", async () => {
  const {server, run} = await setUp();
  const r = await run();
  assert.equal(r.stderr, '');
  assert.equal(r.status, 0);
  assert.equal(server.requests.length, 1);
  const sent = server.requests[0];
  assert.equal(sent.path, CREATE_PATH);
  assert.equal(sent.text, ROUTE_BODY);
  assert.equal(refusal(IngressRoute, sent.json), null);
  const broken = structuredClone(sent.json);
  broken.spec.routes[0].services[0].kind = 'Svc';
  assert.equal(refusal(IngressRoute, broken),
               'data/spec/routes/0/services/0/kind must be equal to one of the allowed values');
});
