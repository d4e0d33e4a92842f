import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { closeSync, mkdirSync, mkdtempSync, openSync, readFileSync, readSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startNorvu, runNorvu, privateEnv, processesBelow, xWindows } from './lib/program.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function windowsOf(app, count = 4) {
  for (let i = 0; i < 100; i++) {
    const list = await xWindows(app.child.pid);
    if (list.length >= count) return list;
    await sleep(100);
  }
  return xWindows(app.child.pid);
}

/** The environments of the processes below `root` named `name`. */
function environmentsOf(root, name) {
  return processesBelow(root, name).map((pid) => readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0'));
}

describe('start-up and the four windows', () => {
  let app;
  before(async () => {
    app = await startNorvu();
  });
  after(async () => app?.stop());

  test('four windows exist with their titles and sizes; only main is mapped', async () => {
    const byRole = Object.fromEntries((await windowsOf(app)).map((w) => [w.role, w]));
    const expected = {
      main: ['norvu', 1180, 820, true],
      panel: ['norvu side panel', 380, 760, false],
      interview: ['norvu interview', 1040, 650, false],
      repo: ['norvu collect context', 410, 460, false],
    };
    for (const [label, [title, width, height, mapped]] of Object.entries(expected)) {
      const w = byRole[label];
      assert.ok(w, `window ${label} exists`);
      assert.equal(w.title, title);
      assert.equal(w.mapped, mapped, `${label} mapped`);
      assert.deepEqual([w.width, w.height], [width, height], `${label} size`);
    }
  });

  test('the web process collects its pages\' garbage in full every time', () => {
    const environments = environmentsOf(app.child.pid, 'WebKitWebProcess');
    assert.equal(environments.length, 1, 'one web process holds the four pages');
    assert.ok(environments[0].includes('JSC_useGenerationalGC=false'));
  });

  test('the page can ask the web process for a collection, which lets go of what nothing holds', async () => {
    const made = await app.eval(
      'main',
      "(window.__held = new WeakRef({ text: 'x'.repeat(4096) + Math.random() }), [typeof norvuCollectGarbage, Object.keys(window).includes('norvuCollectGarbage')])",
    );
    assert.deepEqual(made.value, ['function', false], JSON.stringify(made));
    // The collection runs once the page's task is over; the next task sees the object gone.
    let gone = false;
    for (let attempt = 0; attempt < 10 && !gone; attempt++) {
      assert.deepEqual((await app.eval('main', 'norvuCollectGarbage()')).value, true);
      await sleep(200);
      gone = (await app.eval('main', 'window.__held.deref() === undefined')).value === true;
    }
    assert.ok(gone, 'the object only a weak reference held was collected');
  });

  test("WebKit's processes are given the library the program searches first, the web process LLVM and large pages", () => {
    const preloadOf = (name) => {
      const environments = environmentsOf(app.child.pid, name);
      assert.equal(environments.length, 1, name);
      return environments[0].find((entry) => entry.startsWith('LD_PRELOAD='));
    };
    // Mesa's driver, which loads LLVM, draws here.
    assert.match(
      preloadOf('WebKitWebProcess'),
      /^LD_PRELOAD=libflite_cmu_time_awb\.so\.1:\/\S+\/libLLVM-15\.so\.1:\/\S+\/libnorvu-large-pages\.so$/,
    );
    // The switch the program shares with the web process, read through the program's own descriptor.
    const [switchEntry] = environmentsOf(app.child.pid, 'WebKitWebProcess')[0].filter((entry) =>
      entry.startsWith('NORVU_LARGE_PAGES_SWITCH='),
    );
    assert.match(switchEntry ?? '', new RegExp(`^NORVU_LARGE_PAGES_SWITCH=/proc/${app.child.pid}/fd/\\d+$`));
    assert.equal(preloadOf('WebKitNetworkProcess'), 'LD_PRELOAD=libflite_cmu_time_awb.so.1');
  });

  test("the web engine's allocator keeps its free memory only while the page asks for large pages", async () => {
    const [web] = processesBelow(app.child.pid, 'WebKitWebProcess');
    // The age past which the allocator gives free memory back, read from the web process's memory at the
    // engine's exported variable.
    const engine = readFileSync(`/proc/${web}/maps`, 'utf8')
      .split('\n')
      .map((line) => line.split(/\s+/))
      .find(([, , offset, , , path]) => offset === '00000000' && /libjavascriptcoregtk/.test(path ?? ''));
    assert.ok(engine, 'the web process runs the engine');
    const symbol = execFileSync('nm', ['-D', '--defined-only', engine[5]], { encoding: 'utf8' })
      .split('\n')
      .find((line) => line.endsWith(' pas_scavenger_max_epoch_delta'));
    assert.ok(symbol, "the engine's allocator has the age");
    const at = BigInt('0x' + engine[0].split('-')[0]) + BigInt('0x' + symbol.split(' ')[0]);
    const ageMs = () => {
      const fd = openSync(`/proc/${web}/mem`, 'r');
      try {
        const bytes = Buffer.alloc(8);
        readSync(fd, bytes, 0, 8, at);
        return Number(bytes.readBigInt64LE(0)) / 1e6;
      } finally {
        closeSync(fd);
      }
    };
    // The library looks at the page's word as the engine maps memory: a large string makes it map (an
    // ArrayBuffer's room is reserved beforehand).
    const ageAfterMapping = async () => {
      const r = await app.eval('main', "(window.__mapped = 'x'.repeat(64 << 20) + Math.random(), 1)");
      assert.ok(r.ok, JSON.stringify(r));
      return ageMs();
    };
    const own = await ageAfterMapping();
    assert.ok(own > 0 && own < 30_000, `the engine's own age: ${own} ms`);
    assert.ok((await app.call('main', 'web_large_pages', { wanted: true })).ok);
    assert.equal(await ageAfterMapping(), 30_000);
    assert.ok((await app.call('main', 'web_large_pages', { wanted: false })).ok);
    assert.equal(await ageAfterMapping(), own);
    await app.eval('main', 'delete window.__mapped');
  });

  test('each window loads the page with its own view query', async () => {
    for (const [label, suffix] of [
      ['main', '/index.html'],
      ['panel', '/index.html?view=panel'],
      ['interview', '/index.html?view=interview'],
      ['repo', '/index.html?view=repo'],
    ]) {
      const r = await app.eval(label, '[location.pathname + location.search, window.__NORVU__.label]');
      assert.deepEqual(r.value, [suffix, label]);
    }
  });

  test('the side pages start loading only after the main page first painted content', async () => {
    const painted = await app.eval(
      'main',
      "performance.timeOrigin + performance.getEntriesByName('first-contentful-paint')[0].startTime",
    );
    assert.equal(typeof painted.value, 'number', JSON.stringify(painted));
    for (const label of ['panel', 'interview', 'repo']) {
      const started = await app.eval(label, 'performance.timeOrigin');
      assert.ok(started.value >= painted.value, `${label} started ${painted.value - started.value} ms before the paint`);
    }
  });

  test('the side pages load one at a time, each once the one before has loaded', async () => {
    // Loaded together, they held the main page (which shares their process) up to 240–315 ms at a time;
    // one at a time, each is a pause of its own.
    const loads = [];
    for (const label of ['panel', 'interview', 'repo']) {
      let load;
      for (let i = 0; i < 100 && !(load?.end > 0); i++) {
        if (i > 0) await sleep(100);
        load = (
          await app.eval(
            label,
            "({ start: performance.timeOrigin, end: performance.timeOrigin + (performance.getEntriesByType('navigation')[0]?.loadEventEnd ?? 0) })",
          )
        ).value;
      }
      assert.ok(load.end > load.start, `${label} never finished loading`);
      loads.push({ label, ...load });
    }
    loads.sort((a, b) => a.start - b.start);
    for (let i = 1; i < loads.length; i++) {
      const [before, after] = [loads[i - 1], loads[i]];
      assert.ok(
        after.start >= before.end,
        `${after.label} started ${Math.round(before.end - after.start)} ms before ${before.label} had loaded`,
      );
    }
  });

  test('the page calls commands through the bridge and hears events', async () => {
    const unknown = await app.eval('main', "window.__NORVU__.invoke('No_Such', {}).then(() => 'resolved', (e) => e)");
    assert.equal(unknown.value, 'Command No_Such not found');
    const heard = await app.eval(
      'interview',
      `new Promise((resolve) => {
         window.__NORVU__.listen('e2e-ping', resolve);
         window.__NORVU__.invoke('plugin:event|emit_to', { target: 'interview', event: 'e2e-ping', payload: { n: 7 } });
       })`,
    );
    assert.deepEqual(heard.value, { n: 7 });
    const seen = await app.waitEvent('e2e-ping');
    assert.equal(seen.target, 'interview');
  });

  test('facility commands follow the permission tables', async () => {
    const refused = await app.call('repo', 'plugin:autostart|is_enabled', {});
    assert.equal(refused.ok, false);
    assert.match(refused.error, /not allowed/);
    const unknownFacility = await app.call('main', 'plugin:window|set_size', {});
    assert.equal(unknownFacility.ok, false);
  });

  test('the policy blocks remote fetches and inline scripts', async () => {
    const r = await app.eval(
      'main',
      `(async () => {
         let fetched;
         try { await fetch('http://127.0.0.1:9/'); fetched = 'fetched'; } catch { fetched = 'blocked'; }
         const s = document.createElement('script');
         s.textContent = 'window.__inlineRan = true';
         document.body.appendChild(s);
         return [fetched, window.__inlineRan === true];
       })()`,
    );
    assert.deepEqual(r.value, ['blocked', false]);
  });

  test('closing a window hides it and keeps its page', async () => {
    await app.eval('main', 'window.__keep = 42');
    const main = (await windowsOf(app)).find((w) => w.role === 'main');
    const { execFileSync } = await import('node:child_process');
    execFileSync('python3', [new URL('./lib/xclose.py', import.meta.url).pathname, main.id]);
    for (let i = 0; i < 50 && (await windowsOf(app)).find((w) => w.role === 'main').mapped; i++) await sleep(100);
    assert.equal((await windowsOf(app)).find((w) => w.role === 'main').mapped, false, 'hidden');
    assert.equal(app.child.exitCode, null, 'still running');
    const kept = await app.eval('main', 'window.__keep');
    assert.equal(kept.value, 42);
  });
});

describe('what crosses the bridge', () => {
  /** The program's own private memory (its web processes left out), in MiB. */
  const ownMib = (app) =>
    Number(readFileSync(`/proc/${app.child.pid}/smaps_rollup`, 'utf8').match(/^Pss_Anon:\s+(\d+) kB/m)[1]) / 1024;

  test("the program lets go of each answer's text once the page has it", async () => {
    const home = mkdtempSync(join(tmpdir(), 'norvu-e2e-'));
    mkdirSync(join(home, 'data', 'Norvu'), { recursive: true });
    writeFileSync(join(home, 'data', 'Norvu', 'large.txt'), 'x'.repeat(1024 * 1024));
    // A sanitized build keeps freed memory aside for a while; a small quarantine lets it go at once.
    const app = await startNorvu({ home, env: { ASAN_OPTIONS: 'detect_leaks=0:quarantine_size_mb=4' } });
    try {
      const read = (times) =>
        app.eval(
          'main',
          `(async () => {
            let chars = 0;
            for (let i = 0; i < ${times}; i++) chars += (await window.__NORVU__.invoke('read_text', { path: 'large.txt' })).length;
            return chars;
          })()`,
        );
      assert.equal((await read(10)).value, 10 * 1024 * 1024);
      const before = ownMib(app);
      assert.equal((await read(150)).value, 150 * 1024 * 1024);
      const grown = ownMib(app) - before;
      assert.ok(grown < 40, `the program grew by ${grown.toFixed(0)} MiB after 150 MiB of answers`);
    } finally {
      await app.stop();
      rmSync(home, { recursive: true, force: true });
    }
  });
});

describe('launch arguments and the single running copy', () => {
  test('"--background" leaves main unmapped; look-alike arguments do not', async () => {
    for (const [args, mapped] of [
      [['--background'], false],
      [['--Background'], true],
      [['--background=1'], true],
    ]) {
      const app = await startNorvu({ args });
      try {
        const main = (await windowsOf(app)).find((w) => w.role === 'main');
        assert.equal(main.mapped, mapped, `args ${args}`);
      } finally {
        await app.stop();
      }
    }
  });

  test('a second start hands over, exits 0 and shows the first copy\'s main window', async () => {
    const app = await startNorvu({ args: ['--background'] });
    try {
      const second = await runNorvu({ env: privateEnv(app.home) });
      assert.equal(second.code, 0);
      for (let i = 0; i < 50; i++) {
        const main = (await xWindows(app.child.pid)).find((w) => w.role === 'main');
        if (main?.mapped) return;
        await sleep(100);
      }
      assert.fail('main was not shown');
    } finally {
      await app.stop();
    }
  });

  test('without a display start-up fails with exit code 101', async () => {
    const home = mkdtempSync(join(tmpdir(), 'norvu-nodisplay-'));
    try {
      const env = privateEnv(home);
      delete env.DISPLAY;
      delete env.WAYLAND_DISPLAY;
      const r = await runNorvu({ env });
      assert.equal(r.code, 101);
      assert.match(r.stderr, /error while running Norvu/);
    } finally {
      rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    }
  });
});
