'use strict';
// What the create-call end-to-end tests share: the route the run publishes, as the server
// receives it, and the abort text the run writes when the call or its answer fails.
const assert = require('node:assert/strict');
const h = require('./lib/harness');

const CREATE_PATH = '/apis/traefik.io/v1alpha1/namespaces/default/ingressroutes';

// The published route's JSON body, byte for byte: compact, members in record order, one line
// break at the end.
const ROUTE_BODY =
    '{"kind":"IngressRoute","apiVersion":"traefik.io/v1alpha1","metadata":{"name":"maple-notes"},' +
    '"spec":{"entryPoints":["websecure","web"],"routes":[{"kind":"Rule",' +
    '"match":"Host(`maple-notes.example.com`)","middlewares":[],' +
    '"observability":{"accessLogs":true,"metrics":true,"tracing":true},"priority":10,' +
    '"services":[{"kind":"Service","name":"external-db-svc","namespace":"default",' +
    '"passHostHeader":false,"port":80,"responseForwarding":{"flushInterval":"10ms"},' +
    '"scheme":"http","sticky":{"cookie":{"httpOnly":false,"name":"","secure":false}},' +
    '"strategy":"wrr","weight":0}]}]}}\n';

// The route as a server that created it answers: the body plus the server's metadata.
function createdRoute() {
  const route = JSON.parse(ROUTE_BODY);
  route.metadata = {
    name: 'maple-notes', namespace: 'default', uid: '6d1c1f43-9d27-4f0e-8c55-3c2b5f0e1a77',
    resourceVersion: '1001', generation: 1, creationTimestamp: '2024-05-01T10:00:00Z',
  };
  return route;
}

// The steps of the run that a create call's failure names: the call itself (nothing sent, a
// transport failure, an unreadable answer, the server's refusal), and the decoding of a
// success answer.
const CALL_STEP = '10 (send the create call)';
const DECODE_STEP = '11 (decode the answer)';

// The whole of standard error after an abort: "panic: " and the message (a tab after each
// line break), then the run's trace naming the failed step and the kubeconfig path, and after
// the loading step (4) where the settings came from.
function abortText(message, kubeconfig, step = CALL_STEP) {
  return `panic: ${message.replace(/\n/g, '\n\t')}\n\n` +
      `step ${step} failed\n` +
      `kubeconfig path: ${JSON.stringify(kubeconfig)}\n` +
      (step.startsWith('4 ') ? '' : h.kubeconfigTrace(kubeconfig));
}

// A server, a kubeconfig for it, and a run of the tool against it.
async function setUp(serverOpts = {}, kubeconfigOpts = {}) {
  const server = await h.startApiServer(serverOpts);
  const kubeconfig = h.writeKubeconfig(h.tmpDir(), h.kubeconfigFor(server, kubeconfigOpts));
  const run = (opts = {}) => h.run(['--kubeconfig', kubeconfig], opts);
  return {server, kubeconfig, run};
}

function assertResult(r, status, stderr) {
  assert.equal(r.timedOut, false);
  assert.equal(r.stdout, '');
  assert.equal(r.stderr, stderr);
  assert.equal(r.status, status);
}

module.exports = {
  CREATE_PATH, ROUTE_BODY, createdRoute, CALL_STEP, DECODE_STEP, abortText, setUp, assertResult,
};
