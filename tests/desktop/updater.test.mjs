// An update end to end: the program installed under a temporary prefix checks, downloads and verifies a
// package signed for this run, hands it to the install helper and ends; the helper swaps the install
// folder for the package's tree and starts the program again with the same arguments.
import { test, after, before, describe } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync,
  writeFileSync,
} from 'node:fs';
import { createConnection } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { norvuBin } from './lib/program.mjs';
import { startStandin } from '../standin/client.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let work;
let standin;
before(async () => {
  work = mkdtempSync(join(tmpdir(), 'norvu-update-e2e-'));
  mkdirSync(join(work, 'updates', 'linux'), { recursive: true });
  standin = await startStandin({ updateDir: join(work, 'updates') });
});
after(async () => {
  await standin?.stop();
  rmSync(work, { recursive: true, force: true });
});

// One build of the install tree: the program, the helper, the marker and a file naming the build.
function installTree(folder, build) {
  mkdirSync(folder, { recursive: true });
  for (const name of ['norvu', 'norvu-install-helper', 'norvu-sandbox-init']) {
    copyFileSync(join(dirname(norvuBin), name), join(folder, name));
    chmodSync(join(folder, name), 0o755);
  }
  writeFileSync(join(folder, '.norvu-install'), '');
  writeFileSync(join(folder, 'build.txt'), build);
}

// Processes running `exe`, each with its arguments. A process that is ending (or a child forked a moment
// before it runs another program) can still name `exe` while its arguments are already gone: those are
// left out, so only a program that is really running counts.
function processesRunning(exe) {
  const found = [];
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) !== exe) continue;
      const cmdline = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      // The parent follows the state, which follows the name in parentheses (a name may hold spaces).
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (cmdline) found.push({ pid: Number(pid), parent, args: cmdline.split('\0').slice(1, -1) });
    } catch {}
  }
  // A child the program forks names the same file for a moment: count the program, not its children.
  return found.filter((p) => !found.some((q) => q.pid === p.parent));
}

// A request over the control socket of a program this test did not start itself.
async function controlCall(socketPath, cmd, args = {}) {
  const socket = await new Promise((resolve, reject) => {
    const s = createConnection(socketPath);
    s.once('connect', () => resolve(s));
    s.once('error', reject);
  });
  return new Promise((resolve) => {
    let buffer = '';
    socket.setEncoding('utf8');
    socket.on('data', (d) => {
      buffer += d;
      for (const line of buffer.split('\n').slice(0, -1)) {
        const message = JSON.parse(line);
        if (message.id === 1) {
          socket.destroy();
          resolve(message);
        }
      }
    });
    socket.write(JSON.stringify({ id: 1, window: 'main', cmd, args }) + '\n');
  });
}

// The signing key of this run, made once.
function keys() {
  const folder = join(work, 'keys');
  if (!existsSync(folder)) {
    mkdirSync(folder);
    execFileSync('minisign', ['-G', '-W', '-p', join(folder, 'key.pub'), '-s', join(folder, 'key.sec')], { stdio: 'ignore' });
  }
  return folder;
}
const publicKey = () => readFileSync(join(keys(), 'key.pub')).toString('base64');

// Serves the tree `next` as version 0.2.0: its package, the package's signature and the manifest.
// `tamper` changes one byte of the package after it was signed.
function publish(next, { tamper = false } = {}) {
  const packageFile = join(work, 'updates', 'linux', 'norvu-0.2.0.tar.gz');
  execFileSync('tar', ['-czf', packageFile, '-C', next, '.']);
  execFileSync('minisign', ['-S', '-s', join(keys(), 'key.sec'), '-m', packageFile, '-t', 'norvu 0.2.0'], { stdio: 'ignore' });
  if (tamper) {
    const bytes = readFileSync(packageFile);
    bytes[bytes.length >> 1] ^= 0xff;
    writeFileSync(packageFile, bytes);
  }
  writeFileSync(join(work, 'updates', 'linux', 'latest.json'), JSON.stringify({
    version: '0.2.0',
    notes: 'New build',
    platforms: {
      'linux-x86_64': {
        url: '{{base}}/linux/norvu-0.2.0.tar.gz',
        signature: readFileSync(`${packageFile}.minisig`).toString('base64'),
      },
    },
  }));
}

const args = ['--background', 'norvu://e2e/after-update'];

/** Installs the old build under a fresh prefix, publishes `next` and starts the installed program. */
async function startInstalled(name, { tamper = false } = {}) {
  const prefix = join(work, name, 'norvu');
  installTree(prefix, 'old build');
  const next = join(work, `${name}-next`);
  installTree(next, 'new build');
  publish(next, { tamper });
  const home = mkdtempSync(join(work, 'home-'));
  // The package waits in a private folder under the runtime folder until the helper is done with it.
  const runtimeDir = join(home, 'run');
  mkdirSync(runtimeDir, { mode: 0o700 });
  const env = {
    NORVU_BIN: join(prefix, 'norvu'),
    NORVU_TEST_UPDATE_URL: standin.httpUrl,
    NORVU_TEST_UPDATE_PUBKEY: publicKey(),
    XDG_RUNTIME_DIR: runtimeDir,
  };
  const app = await runFrom(join(prefix, 'norvu'), { args, env, home });
  return { app, prefix, home, runtimeDir, restarted: [] };
}

/** After the install: the old program ended with 0 and the new tree runs with the same arguments. */
async function assertRestarted(run) {
  const { app, prefix, home, runtimeDir } = run;
  const exit = await Promise.race([app.exited, sleep(30000).then(() => 'still running')]);
  assert.deepEqual(exit, { code: 0, signal: null }, app.stderr);

  const exe = join(prefix, 'norvu');
  let running = [];
  for (let i = 0; i < 300 && running.length === 0; i++) {
    await sleep(100);
    running = processesRunning(exe).filter((p) => p.pid !== app.child.pid);
  }
  run.restarted = running.map((p) => p.pid);
  assert.equal(running.length, 1, 'the new version runs');
  assert.deepEqual(running[0].args, args);
  assert.equal(readFileSync(join(prefix, 'build.txt'), 'utf8'), 'new build');
  assert.deepEqual(readdirSync(dirname(prefix)), ['norvu'], 'no staging or old tree is left beside it');
  assert.deepEqual(readdirSync(runtimeDir).filter((n) => n.startsWith('norvu-update-')), [], 'the package is removed');

  // The restarted program answers on the same control socket.
  const socketPath = join(home, 'control.sock');
  let answer;
  for (let i = 0; i < 300 && !answer?.ok; i++) {
    await sleep(100);
    answer = await controlCall(socketPath, 'check_for_update').catch(() => undefined);
  }
  assert.equal(answer?.ok, true, JSON.stringify(answer));
}

async function stopAll(run) {
  for (const pid of run.restarted) {
    await controlCall(join(run.home, 'control.sock'), 'quit_app').catch(() => {});
    for (let i = 0; i < 100 && existsSync(`/proc/${pid}`); i++) await sleep(100);
    if (existsSync(`/proc/${pid}`)) process.kill(pid, 'SIGKILL');
  }
  await run.app.stop().catch(() => {});
}

test('an update replaces the install folder and restarts the program with the same arguments', { timeout: 180000 }, async () => {
  const run = await startInstalled('commands');
  const { app } = run;
  try {
    const available = await app.call('main', 'check_for_update');
    assert.deepEqual(available.value, { version: '0.2.0', notes: 'New build' });
    assert.deepEqual(Object.keys(available.value), ['version', 'notes']);
    const prepared = await app.call('main', 'download_update');
    assert.deepEqual(prepared.value, { id: '1', version: '0.2.0', notes: 'New build' });
    assert.deepEqual(Object.keys(prepared.value), ['id', 'version', 'notes']);
    const stale = await app.call('main', 'install_update', { downloadId: '0' });
    assert.equal(stale.error, 'update_download_unavailable');

    app.call('main', 'install_update', { downloadId: '1' });
    await assertRestarted(run);
  } finally {
    await stopAll(run);
  }
});

describe('an update through the main window', () => {
  // Page scripts: Settings' "Updates" section, its text, and a click on one of its buttons.
  const section = `document.querySelector('section[aria-label="Updates"]')`;
  const page = async (app, expression) => {
    const r = await app.eval('main', expression);
    assert.equal(r.ok, true, r.error);
    return r.value;
  };
  const until = async (app, expression, what, timeoutMs = 30000) => {
    const end = Date.now() + timeoutMs;
    let last;
    while (Date.now() < end) {
      last = await page(app, expression);
      if (last) return last;
      await sleep(100);
    }
    assert.fail(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
  };
  const click = (app, label) =>
    until(
      app,
      `(() => {
        const button = [...(${section}?.querySelectorAll('button') ?? [])].find((b) => b.textContent.trim() === ${JSON.stringify(label)});
        if (!button || button.disabled) return false;
        button.click();
        return true;
      })()`,
      label,
    );
  const sectionText = (app) => page(app, `${section}?.textContent ?? ''`);

  async function offerInSettings(app) {
    await page(app, `window.norvu.navigation.open({ kind: 'settings' })`);
    await until(app, `${section}?.textContent.includes('You have norvu 0.') ?? false`, 'the running version');
    await click(app, 'Check now');
    await until(app, `${section}?.textContent.includes('norvu 0.2.0 is ready') ?? false`, 'the update offered');
    assert.match(await sectionText(app), /New build/);
  }

  test('Settings → "Check now" → "Install and restart": the new build runs with the same arguments', { timeout: 180000 }, async () => {
    const run = await startInstalled('page');
    try {
      await offerInSettings(run.app);
      await click(run.app, 'Install and restart');
      await assertRestarted(run);
    } finally {
      await stopAll(run);
    }
  });

  test('a package changed after signing is refused in the page; the program and its tree stay', { timeout: 120000 }, async () => {
    const run = await startInstalled('tampered', { tamper: true });
    const { app, prefix } = run;
    try {
      await offerInSettings(app);
      await click(app, 'Install and restart');
      const refusal = "Couldn't install the update: The signature verification failed";
      await until(
        app,
        `[...${section}.querySelectorAll('[role="alert"]')].some((a) => a.textContent === ${JSON.stringify(refusal)})`,
        'the refusal',
      );
      assert.equal(await page(app, `document.querySelector('.main-window').getAttribute('aria-busy')`), 'false');
      assert.equal(app.child.exitCode, null, 'the program keeps running');
      assert.equal(readFileSync(join(prefix, 'build.txt'), 'utf8'), 'old build');
      assert.deepEqual(readdirSync(dirname(prefix)), ['norvu']);
    } finally {
      await stopAll(run);
    }
  });
});

// startNorvu runs NORVU_BIN as read when its module loaded; this test runs the installed copy instead.
async function runFrom(bin, { args, env, home }) {
  const saved = process.env.NORVU_BIN;
  process.env.NORVU_BIN = bin;
  try {
    const { startNorvu: fresh } = await import(`./lib/program.mjs?bin=${encodeURIComponent(bin)}`);
    return await fresh({ args, env, home });
  } finally {
    if (saved === undefined) delete process.env.NORVU_BIN;
    else process.env.NORVU_BIN = saved;
  }
}
