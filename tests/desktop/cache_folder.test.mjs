// A cache can only cost time. A cache folder the cache's clearing could reach the user's calls through (the
// data folder itself, a folder holding it, or a link to it) is not used at all: the calls survive every
// start, and Home lists them. A head cache damaged on disk lists the files' titles, and the cache written
// after it holds only heads as the files hold them.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gunzipSync, inflateRawSync, constants as zlibConstants } from 'node:zlib';
import { pageScripts, startNorvu } from './lib/program.mjs';

const homes = [];
after(() => {
  for (const home of homes) rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
});

const idOf = (n) => `2026-11-${String(1 + (n % 28)).padStart(2, '0')}-${String(100000 + n)}-budget-review-${n}`;
const titleOf = (n) => `Budget review ${1000 + n}`;
const callFile = (n, notes = '') =>
  JSON.stringify({
    id: idOf(n),
    title: titleOf(n),
    startedAt: `2026-11-${String(1 + (n % 28)).padStart(2, '0')}T10:00:00Z`,
    endedAt: `2026-11-${String(1 + (n % 28)).padStart(2, '0')}T10:30:00Z`,
    brief: '',
    lines: [{ speaker: 'them', text: 'What does the pilot cost?', at: '2026-11-01T10:01:00Z' }],
    suggestions: [],
    notes,
  });

function writeCalls(dataDir, count, notes) {
  const files = new Map();
  for (let n = 0; n < count; n++) {
    const path = join(dataDir, 'calls', idOf(n), 'call.json');
    mkdirSync(join(path, '..'), { recursive: true });
    const text = callFile(n, notes?.(n));
    writeFileSync(path, text);
    files.set(path, text);
  }
  return files;
}

/** Starts the program and answers it with the ids Home's library lists and the titles its rows show. */
async function start(home, env, count) {
  let app;
  const { page, until } = pageScripts(() => app);
  app = await startNorvu({ home, env: { WEBKIT_DISABLE_COMPOSITING_MODE: '1', ...env } });
  await until(
    `window.norvu?.library?.calls?.length === ${count} && !window.norvu.library.reading`,
    'the call library',
    60000,
  );
  const listed = await page(`JSON.stringify(window.norvu.library.calls.map((c) => [c.id, c.title]))`);
  return { app, listed: new Map(JSON.parse(listed)) };
}

const configurations = [
  {
    name: 'the cache folder is the data folder',
    env: (home) => ({ XDG_CACHE_HOME: join(home, 'data') }),
    data: (home) => join(home, 'data', 'Norvu'),
  },
  {
    name: 'the data folder lies inside the cache folder',
    env: (home) => ({ XDG_DATA_HOME: join(home, 'cache', 'Norvu', 'inner') }),
    data: (home) => join(home, 'cache', 'Norvu', 'inner', 'Norvu'),
  },
  {
    name: 'the cache folder is a link to the data folder',
    env: () => ({}),
    data: (home) => join(home, 'data', 'Norvu'),
    arrange: (home) => {
      mkdirSync(join(home, 'cache'), { recursive: true });
      symlinkSync(join(home, 'data', 'Norvu'), join(home, 'cache', 'Norvu'));
    },
  },
];

for (const configuration of configurations) {
  test(`${configuration.name}: no cache is kept, and the calls survive two starts`, async () => {
    const home = mkdtempSync(join(tmpdir(), 'norvu-cache-folder-'));
    homes.push(home);
    const dataDir = configuration.data(home);
    const files = writeCalls(dataDir, 3);
    configuration.arrange?.(home);
    for (let round = 0; round < 2; round++) {
      const { app, listed } = await start(home, configuration.env(home), 3);
      try {
        for (let n = 0; n < 3; n++) assert.equal(listed.get(idOf(n)), titleOf(n));
        await until(() => /no cache is kept: the cache folder/.test(app.stderr), 'the reason in the log');
      } finally {
        await app.stop();
      }
      for (const [path, text] of files) assert.equal(readFileSync(path, 'utf8'), text, `${path} after start ${round + 1}`);
      assert.ok(!existsSync(join(dataDir, 'trash')), 'nothing was moved to the trash');
      assert.ok(!existsSync(join(dataDir, 'call-heads.json')), 'no cache written among the calls');
    }
  });
}

async function until(check, what, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (check()) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(`timed out waiting for ${what}`);
}

// Large enough that the head cache unpacks to several megabytes: past the program's first look at it.
const DAMAGED_CALLS = 4500;
const notesOf = (n) => `Notes of the review ${n}: ${'pilot pricing budget timeline '.repeat(40)}`;

/** The heads a packed head cache holds ([id, title] of each line), or nothing when it does not unpack. */
function cachedTitles(stored) {
  const text = stored.startsWith('H4sI') ? gunzipSync(Buffer.from(stored, 'base64')).toString('utf8') : stored;
  const { heads } = JSON.parse(text);
  return heads.map((entry) => [entry.call.id, entry.call.title]);
}

/** How many heads the head cache holds now, or -1 while there is none that reads. */
function headsIn(file) {
  try {
    return cachedTitles(readFileSync(file, 'utf8')).length;
  } catch {
    return -1;
  }
}

/**
 * A bit to flip in a packed cache's deflate stream such that its first megabytes still unpack into lines
 * that read, one of them with a title the file does not hold: the damage a reader that hands heads out
 * before the check sum lists. Falls back to a bit in the first third when none is found quickly.
 */
function damagingBit(bytes, original) {
  const body = bytes.subarray(10, bytes.length - 8);
  const byTitle = new Map(original);
  const start = Math.floor(body.length / 10);
  for (let at = start; at < body.length / 3 && at < start + 4000; at += 7) {
    for (const bit of [0, 3, 6]) {
      const damaged = Buffer.from(body);
      damaged[at] ^= 1 << bit;
      let out;
      try {
        out = inflateRawSync(damaged, { finishFlush: zlibConstants.Z_SYNC_FLUSH }).toString('utf8');
      } catch {
        continue;
      }
      for (const line of out.slice(0, 4 * 1024 * 1024).split(',\n').slice(1, -1)) {
        try {
          const { call } = JSON.parse(line);
          if (byTitle.has(call.id) && byTitle.get(call.id) !== call.title) return 10 * 8 + at * 8 + bit;
        } catch {
          // a line that does not read is left out by any reader
        }
      }
    }
  }
  return (10 + Math.floor(body.length / 5)) * 8 + 1;
}

test('a head cache damaged on disk lists the files titles, and the cache written after holds no damaged head', async () => {
  const home = mkdtempSync(join(tmpdir(), 'norvu-damaged-cache-'));
  homes.push(home);
  const dataDir = join(home, 'data', 'Norvu');
  writeCalls(dataDir, DAMAGED_CALLS, notesOf);
  // The head cache keeps only heads whose file last changed a clock step (3 s) before it was read.
  const writtenAt = Date.now();
  await until(() => Date.now() > writtenAt + 3500, 'the call files to settle');
  const cacheFile = join(home, 'cache', 'Norvu', 'call-heads.json');
  const titles = new Map(Array.from({ length: DAMAGED_CALLS }, (_, n) => [idOf(n), titleOf(n)]));

  const first = await start(home, {}, DAMAGED_CALLS);
  try {
    // The head cache is packed however short: the one to damage is the one holding every call.
    await until(() => headsIn(cacheFile) === DAMAGED_CALLS, 'the head cache', 60000);
  } finally {
    await first.app.stop();
  }
  const stored = readFileSync(cacheFile, 'utf8');
  const original = cachedTitles(stored);
  assert.equal(original.length, DAMAGED_CALLS);
  const bytes = Buffer.from(stored, 'base64');
  const bit = damagingBit(bytes, original);
  bytes[bit >> 3] ^= 1 << (bit & 7);
  writeFileSync(cacheFile, bytes.toString('base64'));
  const damagedAt = statSync(cacheFile).mtimeMs;

  const second = await start(home, {}, DAMAGED_CALLS);
  try {
    for (const [id, title] of titles) assert.equal(second.listed.get(id), title, id);
    // The cache is written anew from what was listed: every head in it as its file holds it.
    await until(
      () => existsSync(cacheFile) && statSync(cacheFile).mtimeMs > damagedAt && readFileSync(cacheFile, 'utf8') !== bytes.toString('base64'),
      'the head cache written anew',
      60000,
    );
    const written = cachedTitles(readFileSync(cacheFile, 'utf8'));
    assert.equal(written.length, DAMAGED_CALLS);
    for (const [id, title] of written) assert.equal(title, titles.get(id), id);
  } finally {
    await second.app.stop();
  }
});
