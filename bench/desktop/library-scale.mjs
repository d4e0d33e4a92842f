// The library at scale in the real program, on libraries that look like a real user's (a vocabulary of about
// 4,000 words with a Zipf-like frequency, 1 to 3 other attendees per call from some 20,000 people at 300
// companies, action items, notes, a three-point summary: lib/realisticCalls.mjs), each figure against a
// baseline taken in the same run:
//   - a cold start (no cache) to the last call listed, against Node reading and parsing every call file
//     (goal 1.5), whether the progress showed, and the longest gap of a 20 ms heartbeat in the page during it
//     (goal: under 100 ms);
//   - the calls chat's first question asked as soon as that cold start has listed every call, while the
//     chat's index is made in the background (goals 1 s at 10,000 calls, 2 s at 100,000 short ones), and
//     how long that index takes to be made (goal 120 s at 10,000);
//   - a warm start (the head cache kept) until every call is listed, against the cold start (goal ≤ 1), and
//     until Home's first call row, against Home's first content with an empty library;
//   - the chat's first and second question with the index kept (the same goals), quick find from a key
//     typed into the palette (through the X server, as a user types) to the next frame (goal 30 ms), beside
//     the same keys typed into a plain focused field, and program memory (PSS of the program and
//     its web processes) with the list shown and after two questions and quick find, against the idle
//     program with an empty library (goal 2 at 10,000);
//   - the first question after a start whose cold start was killed while the index was being made, and the
//     first question asked as soon as a start lists every call after three calls were edited by hand with
//     the index kept (the same goals as a first question), each with what it searched.
// Needs a build with the test hooks (Release for figures) and a display and session bus:
//   NORVU_BIN=build-bench/norvu scripts/services/with-services --x --bus -- node bench/desktop/library-scale.mjs
// NORVU_SCALE_SIZES picks the libraries (10000,100000s: an "s" marks short calls; 1000 works too);
// NORVU_SCALE_ROUNDS (1) how many rounds the medians are taken over; NORVU_SCALE_SETTLE_SECONDS (15) how long
// the program rests before its memory is read (the page asks for a collection once quiet for 2 s); NORVU_SCALE_SKIP leaves figures out (a list of "chat", the
// questions, the hand-edited and the killed start, "edited" and "killed", each of those starts alone, and "index", the wait for the chat's
// index after the cold start: the warm start's figures are then taken while the page is still making it);
// NORVU_SCALE_QUESTION_TIMEOUT_SECONDS (1800) how long a question is waited for; NORVU_SCALE_KILL_SECONDS
// (10) how long after the heads' cache is written the killed start is ended ("rare" in NORVU_SCALE_SKIP leaves
// out quick find of the rare words planted in a few calls' notes); NORVU_SCALE_KEEP_DIR keeps the
// generated libraries there for later runs.
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { startNorvu, xWindows } from '../../tests/desktop/lib/program.mjs';
import { processTree, pssOf } from './lib/processes.mjs';
import { realisticLibrary } from './lib/realisticCalls.mjs';

const sizes = (process.env.NORVU_SCALE_SIZES || '10000,100000s').split(',').filter(Boolean);
const rounds = Number(process.env.NORVU_SCALE_ROUNDS || 1);
const settleMs = Number(process.env.NORVU_SCALE_SETTLE_SECONDS || 15) * 1000;
const skip = new Set((process.env.NORVU_SCALE_SKIP || '').split(',').filter(Boolean));
const questionTimeoutMs = Number(process.env.NORVU_SCALE_QUESTION_TIMEOUT_SECONDS || 1800) * 1000;
const killAfterMs = Number(process.env.NORVU_SCALE_KILL_SECONDS || 10) * 1000;
const keepDir = process.env.NORVU_SCALE_KEEP_DIR;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const load = () => loadavg()[0].toFixed(1);
const QUESTION = 'What did Dana say about the pilot pricing?';
const FOLLOW_UP = 'and the security review timeline?';
const KEYSTROKES = ['d', 'da', 'dan', 'dana', 'dana p', 'dana pi', 'dana pil'];
/** What quick find is given, a key at a time. */
const TYPED = KEYSTROKES.at(-1);
/**
 * Rare words planted in the notes of a few calls (in none of the generated vocabulary): how long the palette
 * takes to hold their calls after the last key, counted as a fraction of the library, so the same calls at
 * both sizes lie as far down the list (the newest first).
 */
const RARE_WORDS = [
  { word: 'quorvex', at: [0.62] },
  { word: 'zentrafil', at: [0.21, 0.55, 0.93] },
];
/** The calls edited by hand before a start, as shares of the library (the newest first). */
const EDITED = [0.3, 0.6, 0.9];
/** Changed whenever the generated calls change, so a kept library is made again. */
const LIBRARY_VERSION = 2;

/** Writes `count` calls into a data folder: 45 minutes of talk each, or a few lines when short. */
function generate(dataDir, count, short) {
  const library = realisticLibrary();
  const planted = new Map();
  for (const { word, at } of RARE_WORDS) for (const share of at) planted.set(Math.floor(share * count), word);
  for (let i = 0; i < count; i += 1) {
    const record = library.call(i, short);
    const word = planted.get(i);
    if (word) record.notes = `${record.notes}\nAsked about ${word} again`.trim();
    mkdirSync(join(dataDir, 'calls', record.id), { recursive: true });
    writeFileSync(join(dataDir, 'calls', record.id, 'call.json'), JSON.stringify(record, null, 2));
  }
}

/** A private home holding the library, generated now or kept from an earlier run. */
function libraryHome(size, count, short) {
  if (!keepDir) {
    const home = mkdtempSync(join(tmpdir(), `norvu-scale-${size}-`));
    generate(join(home, 'data', 'Norvu'), count, short);
    return { home, kept: false };
  }
  const home = join(keepDir, `${size}-v${LIBRARY_VERSION}`);
  const done = join(home, 'generated');
  if (!existsSync(done)) {
    rmSync(home, { recursive: true, force: true });
    generate(join(home, 'data', 'Norvu'), count, short);
    writeFileSync(done, '');
  }
  // Only the calls are kept: what the program wrote beside them in an earlier run is removed.
  const keepOnly = (dir, name) => {
    for (const entry of readdirSync(dir))
      if (entry !== name) rmSync(join(dir, entry), { recursive: true, force: true });
  };
  keepOnly(home, 'data');
  writeFileSync(done, '');
  keepOnly(join(home, 'data'), 'Norvu');
  keepOnly(join(home, 'data', 'Norvu'), 'calls');
  return { home, kept: true };
}

/** Milliseconds for Node to read and parse every call file of the folder. */
function nodeReadAll(dataDir) {
  const started = performance.now();
  for (const name of readdirSync(join(dataDir, 'calls'))) {
    JSON.parse(readFileSync(join(dataDir, 'calls', name, 'call.json'), 'utf8'));
  }
  return performance.now() - started;
}

/** PSS in KiB of the program and everything below it, and of the program itself (its web processes are the rest). */
function pss(root) {
  let total = 0;
  for (const pid of processTree(root)) total += pssOf(pid);
  return { total, program: pssOf(root) };
}

/** The median of three readings of the program's PSS after a rest: its total, with the program's own share. */
async function settledPss(app) {
  await sleep(settleMs);
  const readings = [];
  for (let i = 0; i < 3; i++) {
    readings.push(pss(app.child.pid));
    if (i < 2) await sleep(500);
  }
  return [...readings].sort((a, b) => a.total - b.total)[1];
}

/** Evaluates in the main page; the value, or a thrown error with the page's text. */
async function page(app, expression) {
  const reply = await app.eval('main', expression);
  if (!reply.ok) throw new Error(reply.error);
  return reply.value;
}

/** Polls the page every 20 ms until the expression is truthy; the milliseconds since `since`. */
async function until(app, expression, since, timeoutMs = 1_200_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const reply = await app.eval('main', expression).catch(() => ({ ok: false }));
    if (reply.ok && reply.value) return performance.now() - since;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${expression}`);
    await sleep(20);
  }
}

const HOME_CONTENT = `!!document.querySelector('.recent__call, .recent__none')`;
const FIRST_ROW = `!!document.querySelector('.recent__call')`;
const listed = (count) => `window.norvu.library.calls.length >= ${count} && !window.norvu.library.reading`;
const HEARTBEAT = `(() => {
  if (!window.__beat) {
    window.__beat = { last: performance.now(), max: 0 };
    setInterval(() => {
      const now = performance.now();
      window.__beat.max = Math.max(window.__beat.max, now - window.__beat.last);
      window.__beat.last = now;
    }, 20);
  }
  return true;
})()`;

/**
 * Asks the calls chat's local search a question over every listed call: the milliseconds it took and what
 * the answer says of itself (how many chunks, and anything else it tells, such as what it covered), or
 * nothing when it took longer than the time-out.
 */
async function ask(app, question) {
  const asked = page(
    app,
    `(async () => {
      const t = performance.now();
      const search = window.norvu.callSearch;
      const calls = window.norvu.library.calls;
      const question = ${JSON.stringify(question)};
      // An answer that tells what it covered does so beside its results.
      const answer = search.answer ? await search.answer(calls, question) : await search.search(calls, question);
      const ms = performance.now() - t;
      const results = Array.isArray(answer) ? answer : answer.results;
      const told = {};
      for (const [key, value] of Object.entries(answer)) {
        if (!/^\\d+$/.test(key) && key !== 'results') told[key] = Array.isArray(value) ? value.length : value;
      }
      return { ms, chunks: results.length, ...told };
    })()`,
  );
  // The time-out must not keep the run alive once the question is answered.
  let timer;
  const late = new Promise((resolve) => (timer = setTimeout(resolve, questionTimeoutMs)));
  return Promise.race([asked, late]).finally(() => clearTimeout(timer));
}

/** The end of the next frame the page draws (its rendering update and the task after it). */
const AFTER_NEXT_FRAME = `() =>
  new Promise((done) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => done();
      channel.port2.postMessage(0);
    }),
  )`;

/**
 * Counts, in the page, every character key from its keydown to the end of the next frame drawn after it
 * (the key's text is in the field and the page's answer to it drawn by then: WebKit handles the keydown,
 * the text's insertion and the input event in one task).
 */
const KEY_TIMER = `(() => {
  const afterNextFrame = ${AFTER_NEXT_FRAME};
  window.__keys = [];
  window.__keyTimer ??= (event) => {
    if (event.key.length !== 1 || event.ctrlKey || event.altKey) return;
    const t = performance.now();
    void afterNextFrame().then(() => window.__keys.push(performance.now() - t));
  };
  window.addEventListener('keydown', window.__keyTimer, true);
  return true;
})()`;

/**
 * Types the keystrokes as a user does: key events through the X server into the focused main window
 * (xdotool), each once the page has drawn the one before. A text set from a script is not the same work:
 * WebKit repaints the whole view when a script sets the value of the focused field, and a typed key
 * repaints only what changed (the field and the palette's list).
 */
async function typeKeys(app, text) {
  await page(app, KEY_TIMER);
  for (const key of [...text].map((c) => (c === ' ' ? 'space' : c))) {
    const before = await page(app, 'window.__keys.length');
    execFileSync('xdotool', ['key', '--clearmodifiers', key]);
    const deadline = Date.now() + 10_000;
    while ((await page(app, 'window.__keys.length')) === before) {
      if (Date.now() > deadline) throw new Error(`the page did not see the key ${key}`);
      await sleep(10);
    }
  }
  return page(app, `(window.removeEventListener('keydown', window.__keyTimer, true), window.__keys)`);
}

/**
 * Quick find: the keystrokes typed into the search palette (opened with Ctrl+K), from each keystroke to the
 * end of the next frame; beside it a frame with nothing typed, a plain focused field of its own (outside the
 * palette) given the same keys (what the window takes to draw a typed character with nothing found for it:
 * the engine's share of a keystroke), and that field's value set from a script, as an earlier version of
 * this benchmark typed.
 */
async function quickFind(app) {
  const main = (await xWindows(app.child.pid)).find((w) => w.role === 'main');
  if (!main) throw new Error('no main window');
  execFileSync('xdotool', ['windowfocus', '--sync', main.id]);
  const afterTwoFrames = `(async () => { const f = ${AFTER_NEXT_FRAME}; await f(); await f(); return true; })()`;
  execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+k']);
  await until(app, `document.activeElement === document.querySelector('.palette__input')`, 0, 10_000);
  await page(app, afterTwoFrames);
  const times = await typeKeys(app, TYPED);
  const typed = await page(app, `document.querySelector('.palette__input').value`);
  if (typed !== TYPED) throw new Error(`the palette holds "${typed}", not "${TYPED}"`);
  const rest = await page(
    app,
    `(async () => {
      const afterNextFrame = ${AFTER_NEXT_FRAME};
      // The same wait with nothing typed: what a frame of the window costs on its own, on this machine now.
      const idle = [];
      for (let i = 0; i < ${TYPED.length}; i++) {
        await afterNextFrame();
        const t = performance.now();
        await afterNextFrame();
        idle.push(performance.now() - t);
      }
      const entries = document.querySelectorAll('.palette__option').length;
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', code: 'KeyK', ctrlKey: true, bubbles: true }));
      await afterNextFrame();
      const field = document.createElement('input');
      field.className = 'bench-plain-field';
      field.style.cssText = 'position:fixed;left:8px;top:8px;z-index:99';
      document.body.append(field);
      field.focus();
      await afterNextFrame();
      const set = [];
      for (const text of ${JSON.stringify(KEYSTROKES)}) {
        await afterNextFrame();
        const t = performance.now();
        field.value = text;
        await afterNextFrame();
        set.push(performance.now() - t);
      }
      field.value = '';
      await afterNextFrame();
      return { idle, entries, set };
    })()`,
  );
  if (!(await page(app, `document.activeElement?.className === 'bench-plain-field'`)))
    throw new Error('the plain field is not focused');
  const plain = await typeKeys(app, TYPED);
  await page(app, `(document.querySelector('.bench-plain-field').remove(), true)`);
  return { times, plain, ...rest };
}

/**
 * Quick find of each rare word: the palette opened, the word typed a key at a time, and the milliseconds from
 * the last key's keydown until the palette holds every call the word was planted in (nothing else matches
 * it); whether it said "No matches" meanwhile, and what its status line said at the last key.
 */
async function rareWords(app) {
  const main = (await xWindows(app.child.pid)).find((w) => w.role === 'main');
  if (!main) throw new Error('no main window');
  execFileSync('xdotool', ['windowfocus', '--sync', main.id]);
  const found = {};
  for (const { word, at } of RARE_WORDS) {
    execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+k']);
    await until(app, `document.activeElement === document.querySelector('.palette__input')`, 0, 10_000);
    await page(
      app,
      `(window.__lastKey = 0, window.__lastKeyTimer ??= () => (window.__lastKey = performance.now()),
        window.addEventListener('keydown', window.__lastKeyTimer, true), true)`,
    );
    await typeKeys(app, word);
    found[word] = await page(
      app,
      `(async () => {
        window.removeEventListener('keydown', window.__lastKeyTimer, true);
        const status = document.querySelector('.palette__reading')?.textContent ?? '';
        let saidNone = false;
        for (;;) {
          saidNone ||= !!document.querySelector('.palette__empty');
          const ms = performance.now() - window.__lastKey;
          if (document.querySelectorAll('.palette__option').length >= ${at.length}) return { ms, saidNone, status };
          if (ms > 120_000) return { ms: NaN, saidNone, status };
          await new Promise((resolve) => requestAnimationFrame(resolve));
        }
      })()`,
    );
    execFileSync('xdotool', ['key', '--clearmodifiers', 'Escape']);
    await until(app, `!document.querySelector('.palette__input')`, 0, 10_000);
  }
  return found;
}

/** Waits until a cache file (the heads, or the chat's index) exists and has stopped growing. */
async function cacheWritten(home, name = 'call-heads.json', timeoutMs = 3_600_000) {
  const file = join(home, 'cache', 'Norvu', name);
  const deadline = Date.now() + timeoutMs;
  let size = -1;
  for (;;) {
    const now = existsSync(file) ? statSync(file).size : -1;
    if (now > 0 && now === size) return;
    if (Date.now() > deadline) throw new Error(`the cache file ${name} was not written`);
    size = now;
    await sleep(1000);
  }
}

/** Waits until the chat's index, made in the background a segment at a time, holds every listed call. */
async function indexMade(app, timeoutMs = 3_600_000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await page(app, `window.norvu.callSearch.upToDate`))) {
    if (Date.now() > deadline) throw new Error("the chat's index was not made");
    await sleep(500);
  }
}

async function start(home) {
  const since = performance.now();
  const app = await startNorvu({ home, waitForPage: false });
  return { app, since };
}

/** Ends the program at once, as a crash or a power cut would. */
async function kill(app) {
  app.child.kill('SIGKILL');
  await app.exited;
  await app.stop();
}

/** A start, and the chat's first question asked as soon as it lists every call. */
async function questionAtOnce(home, count) {
  const { app, since } = await start(home);
  try {
    await until(app, listed(count), since);
    return await ask(app, QUESTION);
  } finally {
    await app.stop();
  }
}

async function emptyBaseline() {
  const home = mkdtempSync(join(tmpdir(), 'norvu-scale-empty-'));
  mkdirSync(join(home, 'data', 'Norvu'), { recursive: true });
  try {
    const { app, since } = await start(home);
    try {
      const firstContent = await until(app, HOME_CONTENT, since);
      const idle = await settledPss(app);
      return { firstContent, idle };
    } finally {
      await app.stop();
    }
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}

/**
 * The collections the page asked for once quiet so far (the program's page asks for them): how many, and how
 * long before now each was asked for, in seconds.
 */
function collectionsAsked(app) {
  return page(
    app,
    `(() => { const asked = window.norvu.quietCollection?.asked ?? []; const now = performance.now(); return asked.length + (asked.length ? ' (' + asked.map((at) => ((now - at) / 1000).toFixed(1) + ' s ago').join(', ') + ')' : ''); })()`,
  );
}

/** A cold start: the cache folder removed first. */
async function coldStart(home, count, out) {
  rmSync(join(home, 'cache'), { recursive: true, force: true });
  const { app, since } = await start(home);
  await until(app, `!!window.norvu?.library`, since);
  await page(app, HEARTBEAT);
  let progressSeen = false;
  const deadline = Date.now() + 1_200_000;
  for (;;) {
    const state = await page(
      app,
      `(() => { const l = window.norvu.library; return { n: l.calls.length, reading: !!l.reading, shown: !!document.querySelector('.recent__reading') }; })()`,
    );
    progressSeen ||= state.shown;
    if (state.n >= count && !state.reading) break;
    if (Date.now() > deadline) throw new Error('the cold start did not end');
    await sleep(20);
  }
  out.cold = performance.now() - since;
  out.progressSeen = progressSeen;
  out.longestGap = await page(app, `window.__beat.max`);
  out.coldCollections = await collectionsAsked(app);
  return app;
}

async function measure(home, dataDir, count) {
  const out = { load: [load()] };
  out.node = nodeReadAll(dataDir);

  // Cold, then the first question at once, while the chat's index is made in the background.
  {
    const app = await coldStart(home, count, out);
    try {
      const listedAt = performance.now();
      if (!skip.has('rare')) out.rareCold = await rareWords(app);
      if (!skip.has('chat')) out.questionWhileIndexing = await ask(app, QUESTION);
      // The chat's index is made in the background after the list; a first question on a warm start reads
      // it rather than every call, and the warm start's figures are of a program with nothing left to make.
      if (!skip.has('index')) {
        await indexMade(app);
        out.indexMade = performance.now() - listedAt;
      }
      // The head cache is written once the list is read; a large one takes a while, and a warm start
      // without it would be a second cold one.
      await cacheWritten(home);
    } finally {
      await app.stop();
    }
  }
  out.load.push(load());

  // Warm: heads from the cache, the chat's index kept.
  {
    const { app, since } = await start(home);
    try {
      out.firstRows = await until(app, FIRST_ROW, since);
      out.warm = await until(app, listed(count), since);
      // When each step ended, in seconds before the last reading: to set the collections asked for against.
      const ends = [];
      const ended = (step) => ends.push([step, performance.now()]);
      out.listShown = await settledPss(app);
      ended('list shown');
      if (!skip.has('rare')) out.rareWarm = await rareWords(app);
      ended('rare words');
      if (!skip.has('chat')) {
        out.firstQuestion = await ask(app, QUESTION);
        out.secondQuestion = await ask(app, FOLLOW_UP);
      }
      ended('questions');
      out.quickFind = await quickFind(app);
      ended('quick find');
      out.afterChat = await settledPss(app);
      out.warmCollections = await collectionsAsked(app);
      const now = performance.now();
      out.warmSteps = ends.map(([step, at]) => `${step} ${((now - at) / 1000).toFixed(1)} s ago`).join(', ');
    } finally {
      await app.stop();
    }
  }
  out.load.push(load());

  // Three calls edited by hand, everything else indexed, then started again: the first question as soon as
  // every call is listed. The files are put back afterwards (a kept library is used again).
  if (!skip.has('chat') && !skip.has('edited') && !skip.has('index')) {
    const names = readdirSync(join(dataDir, 'calls')).sort().reverse();
    const files = EDITED.map((share) => join(dataDir, 'calls', names[Math.floor(share * names.length)], 'call.json'));
    const originals = files.map((file) => readFileSync(file, 'utf8'));
    try {
      files.forEach((file, i) => {
        const record = JSON.parse(originals[i]);
        record.notes = `${record.notes ?? ''}\nDana asked again about the pilot pricing.`.trim();
        writeFileSync(file, JSON.stringify(record, null, 2));
      });
      out.questionAfterEdits = await questionAtOnce(home, count);
    } finally {
      files.forEach((file, i) => writeFileSync(file, originals[i]));
    }
    out.load.push(load());
  }

  // Killed while the chat's index was being made, then started again: the first question at once.
  if (!skip.has('chat') && !skip.has('killed')) {
    const cold = await coldStart(home, count, {});
    await cacheWritten(home);
    await sleep(killAfterMs);
    await kill(cold);
    out.questionAfterKill = await questionAtOnce(home, count);
    out.load.push(load());
  }
  return out;
}

const figures = new Map();
const note = (label, value) => {
  if (value !== undefined && Number.isFinite(value)) figures.set(label, [...(figures.get(label) ?? []), value]);
};
const seconds = (ms) => (ms / 1000).toFixed(2);
/** A PSS reading: the total, and the program's own share beside its web processes'. */
const mib = ({ total, program }) =>
  `${(total / 1024).toFixed(0)} MiB (the program ${(program / 1024).toFixed(0)}, its web processes ${((total - program) / 1024).toFixed(0)})`;
const answer = (q) =>
  q ? `${seconds(q.ms)} s (${JSON.stringify({ ...q, ms: undefined })})` : `over ${questionTimeoutMs / 1000} s`;
const libraries = [];
try {
  for (const size of sizes) {
    const short = size.endsWith('s');
    const count = Number(short ? size.slice(0, -1) : size);
    const started = performance.now();
    const { home, kept } = libraryHome(size, count, short);
    console.log(
      `${kept ? 'have' : 'generated'} ${count} ${short ? 'short' : '45-minute'} calls in ${((performance.now() - started) / 1000).toFixed(1)} s`,
    );
    libraries.push({ size, count, short, home, kept, dataDir: join(home, 'data', 'Norvu') });
  }
  for (let round = 1; round <= rounds; round++) {
    console.log(`round ${round} of ${rounds} (load ${load()})`);
    const empty = await emptyBaseline();
    for (const { count, short, home, dataDir } of libraries) {
      const m = await measure(home, dataDir, count);
      const label = `${count.toLocaleString('en-US')} ${short ? 'short' : '45-minute'} calls`;
      const keys = m.quickFind.times;
      console.log(
        [
          `  ${label} (load ${m.load.join(', ')}):`,
          `cold start ${m.cold.toFixed(0)} ms (Node ${m.node.toFixed(0)} ms), longest gap ${m.longestGap.toFixed(0)} ms, progress shown ${m.progressSeen}, collections asked for ${m.coldCollections};`,
          `warm start listed ${m.warm.toFixed(0)} ms, first rows ${m.firstRows.toFixed(0)} ms (empty ${empty.firstContent.toFixed(0)} ms);`,
          `PSS ${mib(m.listShown)}, after questions and quick find ${mib(m.afterChat)} (idle ${mib(empty.idle)}), collections asked for in the warm start ${m.warmCollections} (steps ended: ${m.warmSteps});`,
          `quick find ${keys.map((t) => t.toFixed(0)).join(' ')} ms (${m.quickFind.entries} entries at the last; a frame with nothing typed ${median(m.quickFind.idle).toFixed(0)} ms, a plain focused field's typed key ${median(m.quickFind.plain).toFixed(0)} ms, its value set from a script ${median(m.quickFind.set).toFixed(0)} ms);`,
          m.indexMade === undefined
            ? `the chat's index not waited for`
            : `the chat's index made ${seconds(m.indexMade)} s after the list`,
        ].join('\n    '),
      );
      if (!skip.has('chat')) {
        console.log(
          [
            `    question while the index is made ${answer(m.questionWhileIndexing)};`,
            `questions, index kept: ${answer(m.firstQuestion)}, then ${answer(m.secondQuestion)}`,
            ...(m.questionAfterEdits !== undefined
              ? [`after three calls edited by hand: ${answer(m.questionAfterEdits)}`]
              : []),
            ...(m.questionAfterKill !== undefined || !skip.has('killed')
              ? [`after a killed start: ${answer(m.questionAfterKill)}`]
              : []),
          ].join('\n    '),
        );
      }
      for (const [start, rare] of [
        ['cold', m.rareCold],
        ['warm', m.rareWarm],
      ]) {
        for (const { word, at } of RARE_WORDS) {
          const found = rare?.[word];
          if (!found) continue;
          console.log(
            `    ${start} start, a word in ${at.length} call(s): ${seconds(found.ms)} s from the last key to its calls${found.saidNone ? ', "No matches" shown meanwhile' : ''}; at the last key: "${found.status}"`,
          );
          note(
            `${label}: quick find, a word in ${at.length} call(s) after a ${start} start, s from the last key (goal ${start === 'cold' ? 2 : 1} at 100,000 short)`,
            found.ms / 1000,
          );
        }
      }
      note(`${label}: quick find, keystroke to next frame, ms (goal 30)`, median(keys));
      note(`${label}: quick find, slowest keystroke, ms`, Math.max(...keys));
      note(`${label}: quick find, a frame with nothing typed, ms`, median(m.quickFind.idle));
      note(`${label}: a plain focused field's typed key to the next frame, ms`, median(m.quickFind.plain));
      note(`${label}: quick find / a plain focused field's typed key`, median(keys) / median(m.quickFind.plain));
      note(`${label}: a plain focused field's value set from a script, to the next frame, ms`, median(m.quickFind.set));
      note(`${label}: chat's first question, index kept, s`, m.firstQuestion && m.firstQuestion.ms / 1000);
      note(`${label}: chat's second question, index kept, s`, m.secondQuestion && m.secondQuestion.ms / 1000);
      note(
        `${label}: chat's first question right after a cold start, s`,
        m.questionWhileIndexing && m.questionWhileIndexing.ms / 1000,
      );
      note(
        `${label}: chat's first question after three calls edited by hand, s`,
        m.questionAfterEdits && m.questionAfterEdits.ms / 1000,
      );
      note(
        `${label}: chat's first question after a start killed during the index, s`,
        m.questionAfterKill && m.questionAfterKill.ms / 1000,
      );
      note(`${label}: chat's index made in the background after the cold start, s`, m.indexMade && m.indexMade / 1000);
      note(`${label}: cold start to the last call / Node reading every file (goal 1.5)`, m.cold / m.node);
      note(`${label}: longest pause of the page in the cold start, ms (goal 100)`, m.longestGap);
      note(`${label}: warm start to the last call / cold start (goal 1)`, m.warm / m.cold);
      note(`${label}: first rows, warm cache / empty library`, m.firstRows / empty.firstContent);
      note(`${label}: PSS with the list shown / idle program`, m.listShown.total / empty.idle.total);
      note(
        `${label}: PSS after two questions and quick find / idle program (goal 2 at 10,000)`,
        m.afterChat.total / empty.idle.total,
      );
    }
  }
} finally {
  for (const { home, kept } of libraries) {
    if (kept) rmSync(join(home, 'cache'), { recursive: true, force: true });
    else rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}
console.log(`medians of ${rounds} round(s), load now ${load()}:`);
for (const [label, values] of figures) {
  const low = Math.min(...values);
  const high = Math.max(...values);
  const range = values.length > 1 ? ` (${low.toFixed(2)}–${high.toFixed(2)})` : '';
  console.log(`${label}: ${median(values).toFixed(2)}${range}`);
}
