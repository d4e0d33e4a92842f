// Starts the real Norvu program for an end-to-end test and drives it through the test control channel.
// Needs a display and a session bus in the environment (scripts/services/with-services --x --bus).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, existsSync } from 'node:fs';
import { createConnection } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const norvuBin = process.env.NORVU_BIN || join(repo, 'build', 'norvu');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Environment for a private run: its own data, config and runtime folders. */
export function privateEnv(home, extra = {}) {
  return {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
    NO_AT_BRIDGE: '1',
    MESA_SHADER_CACHE_DISABLE: 'true',
    ASAN_OPTIONS: 'detect_leaks=0',
    ...extra,
  };
}

/** Runs the program to its end (for second starts and start-up failures). */
export function runNorvu({ args = [], env = process.env, timeoutMs = 20000 } = {}) {
  return new Promise((resolvePromise) => {
    const child = spawn(norvuBin, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stderr = '';
    let stdout = '';
    child.stdout.on('data', (d) => (stdout += d));
    child.stderr.on('data', (d) => (stderr += d));
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolvePromise({ code, signal, stdout, stderr });
    });
  });
}

class Control {
  constructor(socket) {
    this.socket = socket;
    this.nextId = 1;
    this.pending = new Map();
    this.events = [];
    this.channels = new Map();
    this.waiters = new Set();
    let buffer = '';
    socket.setEncoding('utf8');
    socket.on('data', (data) => {
      buffer += data;
      let newline;
      while ((newline = buffer.indexOf('\n')) >= 0) {
        const line = buffer.slice(0, newline);
        buffer = buffer.slice(newline + 1);
        if (line) this.#receive(JSON.parse(line));
      }
    });
  }

  #receive(message) {
    if ('id' in message && this.pending.has(message.id)) {
      const resolveCall = this.pending.get(message.id);
      this.pending.delete(message.id);
      resolveCall(message);
    } else if ('event' in message) {
      this.events.push(message);
    } else if ('channel' in message) {
      const list = this.channels.get(message.channel) || [];
      list.push(message.message);
      this.channels.set(message.channel, list);
    }
    for (const waiter of [...this.waiters]) waiter();
  }

  request(body) {
    const id = this.nextId++;
    return new Promise((resolveCall) => {
      this.pending.set(id, resolveCall);
      this.socket.write(JSON.stringify({ id, ...body }) + '\n');
    });
  }

  /** Resolves once `check()` answers something truthy, re-checked on every message. */
  until(check, timeoutMs = 10000, what = 'condition') {
    return new Promise((resolveWait, rejectWait) => {
      const done = () => {
        const value = check();
        if (value) {
          this.waiters.delete(done);
          clearTimeout(timer);
          resolveWait(value);
        }
      };
      const timer = setTimeout(() => {
        this.waiters.delete(done);
        rejectWait(new Error(`timed out waiting for ${what}`));
      }, timeoutMs);
      this.waiters.add(done);
      done();
    });
  }
}

/**
 * Starts Norvu with a private data folder and the control channel; `wrapper` is a command that runs the
 * program in its place (such as `setpriv` with its options and "--"), which must exec it.
 * Returns { call, eval, waitEvent, events, channel, child, home, env, stop }.
 */
export async function startNorvu({ args = [], env = {}, home, waitForPage = true, wrapper = [] } = {}) {
  const ownHome = !home;
  home = home || mkdtempSync(join(tmpdir(), 'norvu-e2e-'));
  const socketPath = join(home, 'control.sock');
  const fullEnv = privateEnv(home, { NORVU_TEST_CONTROL: socketPath, ...env });
  const [command, ...commandArgs] = [...wrapper, norvuBin, ...args];
  const child = spawn(command, commandArgs, { env: fullEnv, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  child.stdout.on('data', () => {});
  const exited = new Promise((r) => child.on('exit', (code, signal) => r({ code, signal })));

  let socket;
  for (let i = 0; i < 600 && !socket; i++) {
    if (child.exitCode !== null) break;
    if (existsSync(socketPath)) {
      socket = await new Promise((r) => {
        const s = createConnection(socketPath);
        s.once('connect', () => r(s));
        s.once('error', () => r(undefined));
      });
    }
    if (!socket) await sleep(50);
  }
  if (!socket) {
    child.kill('SIGKILL');
    throw new Error(`Norvu did not open its control channel; stderr:\n${stderr}`);
  }
  const control = new Control(socket);

  const app = {
    child,
    home,
    /** The environment the program was started with. */
    env: fullEnv,
    get stderr() {
      return stderr;
    },
    exited,
    events: control.events,
    /** Writes one raw line to the control channel, as a misbehaving client would. */
    sendLine: (line) => socket.write(line + '\n'),
    /** Calls a command as `window`'s page would; resolves {ok, value, error}. */
    call: (window, cmd, args = {}) => control.request({ window, cmd, args }),
    /** Evaluates an expression in `window`'s page (awaited when it is a promise); resolves {ok, value, error}. */
    eval: (window, expression) => control.request({ window, eval: expression }),
    /** The first event named `name` (after `since` events) whose payload passes `predicate`. */
    waitEvent: (name, predicate = () => true, timeoutMs = 10000, since = 0) =>
      control.until(
        () => control.events.slice(since).find((e) => e.event === name && predicate(e.payload, e)),
        timeoutMs,
        `event ${name}`,
      ),
    /** Messages received so far on a channel id. */
    channel: (id) => control.channels.get(id) || [],
    waitChannel: (id, predicate, timeoutMs = 10000) =>
      control.until(
        () => {
          const list = control.channels.get(id) || [];
          return predicate(list) ? list : undefined;
        },
        timeoutMs,
        `channel ${id}`,
      ),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        await control.request({ window: 'main', cmd: 'quit_app', args: {} }).catch(() => {});
        const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
        await exited;
        clearTimeout(timer);
      }
      socket.destroy();
      if (ownHome) rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };

  if (waitForPage) {
    for (const window of ['main', 'panel', 'interview', 'repo']) {
      for (let i = 0; ; i++) {
        const r = await app.eval(window, "document.readyState === 'complete' && !!window.__NORVU__");
        if (r.ok && r.value === true) break;
        if (i > 200) throw new Error(`page of ${window} did not load: ${JSON.stringify(r)}`);
        await sleep(50);
      }
    }
  }
  return app;
}

/** X11 facts about our windows, read with xwininfo/xprop. */
export async function xWindows(pid) {
  const { execFileSync } = await import('node:child_process');
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' });
  const out = [];
  for (const line of tree.split('\n')) {
    const m = line.match(/^\s+(0x[0-9a-f]+) "([^"]*)":/);
    if (!m) continue;
    const id = m[1];
    let props;
    try {
      props = execFileSync('xprop', ['-id', id, '_NET_WM_PID', 'WM_WINDOW_ROLE'], { encoding: 'utf8' });
    } catch {
      continue;
    }
    const pidMatch = props.match(/_NET_WM_PID\(CARDINAL\) = (\d+)/);
    if (!pidMatch || Number(pidMatch[1]) !== pid) continue;
    const role = (props.match(/WM_WINDOW_ROLE\(STRING\) = "([^"]*)"/) || [])[1];
    if (!role) continue;
    const info = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' });
    out.push({
      id,
      title: m[2],
      role,
      mapped: /Map State: IsViewable/.test(info),
      width: Number(info.match(/Width: (\d+)/)[1]),
      height: Number(info.match(/Height: (\d+)/)[1]),
    });
  }
  return out;
}

/**
 * Page scripts in one window of a running program: `page` answers an expression's value (failing the
 * test on a script error), `until` waits for a truthy value. `app` is read at each call, so the helpers
 * can be made before the program starts.
 */
export function pageScripts(getApp, window = 'main') {
  const page = async (expression) => {
    const r = await getApp().eval(window, expression);
    assert.equal(r.ok, true, r.error);
    return r.value;
  };
  const until = async (expression, what, timeoutMs = 15000) => {
    const end = Date.now() + timeoutMs;
    let last;
    while (Date.now() < end) {
      last = await page(expression);
      if (last) return last;
      await sleep(100);
    }
    assert.fail(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
  };
  return { page, until };
}

/** Keeps a picture of one of the program's windows with the test results; answers its path. */
export async function keepPicture(app, name, role = 'main') {
  const dir = join(process.env.NORVU_TEST_RESULTS || tmpdir(), 'desktop');
  mkdirSync(dir, { recursive: true });
  const window = (await xWindows(app.child.pid)).find((w) => w.role === role);
  assert.ok(window, `the ${role} window exists`);
  const path = join(dir, `${name}.png`);
  execFileSync('import', ['-window', window.id, path]);
  return path;
}

/** Where a window is on the screen, its size and depth, and whether it is shown, read with xwininfo. */
export function xGeometry(id) {
  const info = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' });
  const read = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return {
    x: read('Absolute upper-left X'),
    y: read('Absolute upper-left Y'),
    width: read('Width'),
    height: read('Height'),
    depth: read('Depth'),
    mapped: /Map State: IsViewable/.test(info),
  };
}

/** The ids of the processes below `root` (its children, theirs, and so on) whose command is `name`. */
export function processesBelow(root, name) {
  const parentOf = new Map();
  for (const pid of readdirSync('/proc').filter((entry) => /^\d+$/.test(entry))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      parentOf.set(Number(pid), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // ended meanwhile
    }
  }
  const below = (pid) => pid === root || (parentOf.has(pid) && pid > 1 && below(parentOf.get(pid)));
  return [...parentOf.keys()].filter((pid) => {
    if (pid === root || !below(pid)) return false;
    try {
      // the kernel keeps 15 bytes of a command's name
      return readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === name.slice(0, 15);
    } catch {
      return false;
    }
  });
}
