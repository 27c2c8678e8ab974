'use strict';
// The command line and HOME: help, option errors, the usage text, and which kubeconfig path a
// run goes on with. Every run here either ends in the parser or aborts when the settings are
// loaded from a path that does not exist, so no server is needed.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const h = require('./lib/harness');

const ARGV0 = './bin/publish-route';

// The double-quoted form of a printable ASCII text, which for such texts is what JSON writes.
function q(text) {
  assert.match(text, /^[\x20-\x7e]*$/, 'q() handles printable ASCII only');
  return JSON.stringify(text);
}

function usage(defaultPath) {
  return `Usage of ${ARGV0}:\n` +
      '  -kubeconfig string\n' +
      (defaultPath === ''
        ? '    \tabsolute path to the kubeconfig file\n'
        : `    \t(optional) absolute path to the kubeconfig file (default ${q(defaultPath)})\n`);
}

// What a run that reached the loading of its settings writes for a path that does not exist.
function missingFileAbort(kubeconfigPath) {
  return `panic: stat ${kubeconfigPath}: no such file or directory\n` +
      '\n' +
      'step 4 (load the client settings) failed\n' +
      `kubeconfig path: ${q(kubeconfigPath)}\n`;
}

function run(args, home, cwd) {
  return h.run(args, {argv0: ARGV0, env: {HOME: home}, cwd});
}

function assertOutcome(r, status, stderr) {
  assert.equal(r.timedOut, false);
  assert.equal(r.stdout, '');
  assert.equal(r.stderr, stderr);
  assert.equal(r.status, status);
}

test('help names print the usage text and exit 0', async () => {
  const home = h.tmpDir();
  const want = usage(path.join(home, '.kube', 'config'));
  for (const args of [['-h'], ['--h'], ['-help'], ['--help'], ['--help=x'], ['-h='],
    ['-kubeconfig', '/nowhere', '-h', '-x']]) {
    await test.test(args.join(' '), async () => assertOutcome(await run(args, home), 0, want));
  }
});

test('option errors print the message and the usage text and exit 2', async () => {
  const home = h.tmpDir();
  const want = usage(path.join(home, '.kube', 'config'));
  const cases = [
    [['-x'], 'flag provided but not defined: -x'],
    [['--x=1'], 'flag provided but not defined: -x'],
    [['-Kubeconfig', '/a'], 'flag provided but not defined: -Kubeconfig'],
    [['---x'], 'bad flag syntax: ---x'],
    [['-=x'], 'bad flag syntax: -=x'],
    [['-kubeconfig'], 'flag needs an argument: -kubeconfig'],
    [['--kubeconfig', '/a', '-kubeconfig'], 'flag needs an argument: -kubeconfig'],
  ];
  for (const [args, message] of cases) {
    await test.test(args.join(' '), async () => {
      assertOutcome(await run(args, home), 2, message + '\n' + want);
    });
  }
});

test('the kubeconfig path the run goes on with', async () => {
  const home = h.tmpDir();
  const cwd = h.tmpDir();
  const given = path.join(h.tmpDir(), 'given');
  const second = path.join(h.tmpDir(), 'second');
  const byDefault = path.join(home, '.kube', 'config');
  const cases = [
    [[], byDefault],
    [['-kubeconfig', given], given],
    [['--kubeconfig', given], given],
    [['-kubeconfig=' + given], given],
    [['--kubeconfig=' + given], given],
    [['-kubeconfig', '-dash'], '-dash'],  // relative, and kept as typed
    [['-kubeconfig', given, '--kubeconfig=' + second], second],
    [['--', '-kubeconfig', given], byDefault],
    [['word', '-kubeconfig', given], byDefault],
    [['-', '-kubeconfig', given], byDefault],
    [['-kubeconfig', given, 'word', '-x'], given],
  ];
  for (const [args, want] of cases) {
    await test.test(args.join(' ') || '(no arguments)', async () => {
      assertOutcome(await run(args, home, cwd), 2, missingFileAbort(want));
    });
  }
});

test('the default path follows HOME', async () => {
  const base = h.tmpDir();
  const cases = [
    // An ending "/" and "." and ".." elements are normalised away.
    [base + '/./a/../', path.join(base, '.kube', 'config')],
    ['/', '/.kube/config'],
    [base + '/with"quote\\', base + '/with"quote\\/.kube/config'],
  ];
  for (const [home, want] of cases) {
    await test.test(home, async () => {
      assertOutcome(await run(['-h'], home), 0, usage(want));
      assertOutcome(await run([], home), 2, missingFileAbort(want));
    });
  }
});

test('without HOME the option has no default', async () => {
  for (const home of [undefined, '']) {
    await test.test(home === undefined ? 'unset' : 'empty', async () => {
      assertOutcome(await run(['--help'], home), 0, usage(''));
      assertOutcome(await run(['-x'], home), 2, 'flag provided but not defined: -x\n' + usage(''));
      const given = path.join(h.tmpDir(), 'given');
      assertOutcome(await run(['-kubeconfig', given], home), 2, missingFileAbort(given));
    });
  }
});

test('an empty path takes the road without a kubeconfig file', async () => {
  const cases = [
    [[], undefined],
    [[], ''],
    [['-kubeconfig='], h.tmpDir()],
    [['-kubeconfig', '/nowhere', '--kubeconfig', ''], h.tmpDir()],
  ];
  for (const [args, home] of cases) {
    await test.test(`${args.join(' ')} with HOME ${q(String(home))}`, async () => {
      const r = await run(args, home);
      assert.equal(r.stdout, '');
      assert.equal(r.status, 2);
      const lines = h.stderrLines(r.stderr);
      assert.equal(lines.length, 6, r.stderr);
      assert.match(lines[0], h.logLine('W', 'Neither --kubeconfig nor --master was specified.  ' +
          'Using the inClusterConfig.  This might not work.'));
      assert.match(lines[1], h.logLine('W', 'error creating inClusterConfig, falling back to ' +
          'default config: unable to load in-cluster configuration, KUBERNETES_SERVICE_HOST ' +
          'and KUBERNETES_SERVICE_PORT must be defined'));
      assert.equal(lines.slice(2).join('\n') + '\n',
          'panic: invalid configuration: no configuration has been provided, try setting ' +
          'KUBERNETES_MASTER environment variable\n' +
          '\n' +
          'step 4 (load the client settings) failed\n' +
          'kubeconfig path: ""\n');
    });
  }
});

test('the usage text names the program exactly as invoked', async () => {
  const home = h.tmpDir();
  const r = await h.run(['-h'], {argv0: '../odd dir/pr', env: {HOME: home}});
  const want = usage(path.join(home, '.kube', 'config')).replace(ARGV0, '../odd dir/pr');
  assertOutcome(r, 0, want);
});
