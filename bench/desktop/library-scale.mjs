// The library at scale in the real program: generated libraries of 45-minute calls (about 117 KB each)
// and of short calls, each measured against a baseline taken in the same run:
//   - first rows of Home, counted from program start with a warm cache, against the first content of
//     Home for an empty library (goals: 1.3 at 1,000 calls, 1.6 at 10,000, 2.5 at 100,000 short calls);
//   - a cold start (no cache) to the last call read, against Node reading and parsing every file
//     (goal 1.5), with whether the progress showed and the longest gap of a 20 ms heartbeat in the page
//     (goal: under 100 ms);
//   - program memory (PSS of the program and its web processes) with the list shown, against the idle
//     program with an empty library (goals 1.3 at 1,000 and 1.6 at 10,000), and after the chat's first
//     local search (goal 2 at 10,000);
//   - the chat's local search for a first and a second question, in seconds (goals 0.3 s at 1,000 and 1 s
//     at 10,000, warm cache: the chat's index, made in the background after the cold start, is kept), and
//     quick find per keystroke in milliseconds (goal 30 ms at 10,000).
// Needs a build with the test hooks (Release for figures) and a display and session bus:
//   NORVU_BIN=build-bench/norvu scripts/services/with-services --x --bus -- node bench/desktop/library-scale.mjs
// NORVU_SCALE_SIZES picks the libraries (1000,10000,100000s: an "s" marks short calls); NORVU_SCALE_ROUNDS
// (1) how many rounds the medians are taken over; NORVU_SCALE_SETTLE_SECONDS (5) how long the program
// rests before its memory is read.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { startNorvu } from '../../tests/desktop/lib/program.mjs';
import { processTree } from './lib/processes.mjs';

const sizes = (process.env.NORVU_SCALE_SIZES || '1000,10000,100000s').split(',').filter(Boolean);
const rounds = Number(process.env.NORVU_SCALE_ROUNDS || 1);
const settleMs = Number(process.env.NORVU_SCALE_SETTLE_SECONDS || 5) * 1000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const QUESTION = 'What did Dana say about the pilot pricing?';
const FOLLOW_UP = 'and the security review timeline?';
const KEYSTROKES = ['d', 'da', 'dan', 'dana', 'dana p', 'dana pi', 'dana pil'];

const WORDS = (
  'pricing pilot renewal budget security onboarding roadmap contract invoice discount timeline integration ' +
  'promise follow legal procurement team rollout training support migration dashboard report access users ' +
  'we you they the a of to and that this is it for on with can will would should next quarter month week'
).split(' ');
const PEOPLE = [
  ['Dana Kim', 'dana@acme.example'],
  ['Lee Park', 'lee@globex.example'],
  ['Sam Ortiz', 'sam@initech.example'],
  ['Ana Silva', 'ana@umbrella.example'],
];

/** A random generator that repeats for a seed. */
function random(seed) {
  let state = seed;
  return () => {
    state = (state * 1_103_515_245 + 12_345) % 2_147_483_648;
    return state / 2_147_483_648;
  };
}

const iso = (ms) => new Date(ms).toISOString().replace(/\.\d{3}Z$/, 'Z');

/** Writes `count` calls into a data folder: 45 minutes of talk each, or a few lines when short. */
function generate(dataDir, count, short) {
  const next = random(count + (short ? 1 : 0));
  const pick = (items) => items[Math.floor(next() * items.length)];
  const sentence = (words) => Array.from({ length: words }, () => pick(WORDS)).join(' ');
  const now = Date.now();
  for (let i = 0; i < count; i += 1) {
    const startedAt = now - (i + 1) * 3_600_000 * 8;
    const lineCount = short ? 4 : 500;
    const lines = Array.from({ length: lineCount }, (_, n) => ({
      at: iso(startedAt + n * 5_400),
      speaker: next() < 0.5 ? 'you' : 'them',
      text: sentence(short ? 8 : 28 + Math.floor(next() * 14)),
    }));
    const [name, email] = pick(PEOPLE);
    const id = `${iso(startedAt).slice(0, 10)}-${String(i).padStart(6, '0')}-call`;
    const record = {
      id,
      title: `${pick(['Acme', 'Globex', 'Initech', 'Umbrella'])} ${sentence(2)} call`,
      startedAt: iso(startedAt),
      endedAt: iso(startedAt + 45 * 60_000),
      brief: '',
      event: {
        id: `evt-${i}`,
        title: 'Weekly call',
        start: iso(startedAt),
        end: iso(startedAt + 45 * 60_000),
        attendees: [
          { name: 'Me', email: 'me@norvu.example', isMe: true },
          { name, email, isMe: false },
        ],
      },
      lines,
      suggestions: [],
      notes: next() < 0.3 ? sentence(20) : '',
      summary: {
        overview: sentence(30),
        keyPoints: [sentence(10), sentence(10)],
        decisions: [sentence(8)],
        actionItems: [{ id: `a${i}`, text: sentence(8), done: next() < 0.5 }],
        followUps: [sentence(8)],
        generatedAt: iso(startedAt + 46 * 60_000),
      },
    };
    mkdirSync(join(dataDir, 'calls', id), { recursive: true });
    writeFileSync(join(dataDir, 'calls', id, 'call.json'), JSON.stringify(record, null, 2));
  }
}

/** Milliseconds for Node to read and parse every call file of the folder. */
function nodeReadAll(dataDir) {
  const started = performance.now();
  for (const name of readdirSync(join(dataDir, 'calls'))) {
    JSON.parse(readFileSync(join(dataDir, 'calls', name, 'call.json'), 'utf8'));
  }
  return performance.now() - started;
}

/** PSS in KiB of the process and everything below it. */
function pss(root) {
  let total = 0;
  for (const pid of processTree(root)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      total += Number((rollup.match(/^Pss:\s+(\d+) kB/m) || [])[1] || 0);
    } catch {
      // ended meanwhile
    }
  }
  return total;
}

async function settledPss(app) {
  await sleep(settleMs);
  const readings = [];
  for (let i = 0; i < 3; i++) {
    readings.push(pss(app.child.pid));
    if (i < 2) await sleep(500);
  }
  return median(readings);
}

/** Evaluates in the main page; the value, or a thrown error with the page's text. */
async function page(app, expression) {
  const reply = await app.eval('main', expression);
  if (!reply.ok) throw new Error(reply.error);
  return reply.value;
}

/** Polls the page every 20 ms until the expression is truthy; the milliseconds since `since`. */
async function until(app, expression, since, timeoutMs = 600_000) {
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

/** Waits until a cache file (the heads, or the chat's index) exists and has stopped growing. */
async function cacheWritten(home, name = 'call-heads.json', timeoutMs = 1_200_000) {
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

async function start(home) {
  const since = performance.now();
  const app = await startNorvu({ home, waitForPage: false });
  return { app, since };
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

async function measure(home, dataDir, count) {
  const out = {};
  out.node = nodeReadAll(dataDir);

  // Cold: no cache folder.
  rmSync(join(home, 'cache'), { recursive: true, force: true });
  {
    const { app, since } = await start(home);
    try {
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
      // The head cache is written once the list is read; a large one takes a while, and a warm start
      // without it would be a second cold one.
      await cacheWritten(home);
      // The chat's index is made in the background after the list; a first question on a warm start
      // reads it rather than every call.
      const indexing = performance.now();
      await cacheWritten(home, 'search-calls.json');
      out.indexMade = performance.now() - indexing;
    } finally {
      await app.stop();
    }
  }

  // Warm: heads from the cache.
  {
    const { app, since } = await start(home);
    try {
      out.firstRows = await until(app, FIRST_ROW, since);
      await until(app, `window.norvu.library.calls.length >= ${count} && !window.norvu.library.reading`, since);
      out.listShown = await settledPss(app);
      const search = async (question) =>
        page(
          app,
          `(async () => { const t = performance.now(); await window.norvu.callSearch.search(window.norvu.library.calls, ${JSON.stringify(question)}); return performance.now() - t; })()`,
        );
      out.firstQuestion = await search(QUESTION);
      out.secondQuestion = await search(FOLLOW_UP);
      out.afterChat = await settledPss(app);
      out.keystroke = await page(
        app,
        `(() => { const times = ${JSON.stringify(KEYSTROKES)}.map((q) => { const t = performance.now(); window.norvu.search.meetings(q); window.norvu.search.peopleAndCompanies(q); return performance.now() - t; }); return times.sort((a, b) => a - b)[Math.floor(times.length / 2)]; })()`,
      );
    } finally {
      await app.stop();
    }
  }
  return out;
}

const figures = new Map();
const note = (label, value) => figures.set(label, [...(figures.get(label) ?? []), value]);
const libraries = [];
try {
  for (const size of sizes) {
    const short = size.endsWith('s');
    const count = Number(short ? size.slice(0, -1) : size);
    const home = mkdtempSync(join(tmpdir(), `norvu-scale-${size}-`));
    const dataDir = join(home, 'data', 'Norvu');
    const started = performance.now();
    generate(dataDir, count, short);
    console.log(`generated ${count} ${short ? 'short' : '45-minute'} calls in ${((performance.now() - started) / 1000).toFixed(1)} s`);
    libraries.push({ size, count, short, home, dataDir });
  }
  for (let round = 1; round <= rounds; round++) {
    console.log(`round ${round} of ${rounds} (load ${loadavg()[0].toFixed(1)})`);
    const empty = await emptyBaseline();
    for (const { size, count, short, home, dataDir } of libraries) {
      const m = await measure(home, dataDir, count);
      const label = `${count.toLocaleString('en-US')} ${short ? 'short' : '45-minute'} calls`;
      console.log(
        `  ${label}: first rows ${m.firstRows.toFixed(0)} ms (empty ${empty.firstContent.toFixed(0)} ms), cold ${m.cold.toFixed(0)} ms (Node ${m.node.toFixed(0)} ms), longest gap ${m.longestGap.toFixed(0)} ms, progress shown ${m.progressSeen}, PSS ${(m.listShown / 1024).toFixed(0)} MiB (idle ${(empty.idle / 1024).toFixed(0)} MiB), after the chat's search ${(m.afterChat / 1024).toFixed(0)} MiB, search ${m.firstQuestion.toFixed(0)} / ${m.secondQuestion.toFixed(0)} ms (index made in the background ${(m.indexMade / 1000).toFixed(0)} s after the head cache), keystroke ${m.keystroke.toFixed(1)} ms`,
      );
      note(`${label}: first rows, warm cache / empty library`, m.firstRows / empty.firstContent);
      note(`${label}: cold start to the last call / Node reading every file`, m.cold / m.node);
      note(`${label}: longest pause of the page in the cold start, ms`, m.longestGap);
      note(`${label}: PSS with the list shown / idle program`, m.listShown / empty.idle);
      note(`${label}: PSS after the chat's first search / idle program`, m.afterChat / empty.idle);
      note(`${label}: chat's local search, first question, s`, m.firstQuestion / 1000);
      note(`${label}: chat's local search, second question, s`, m.secondQuestion / 1000);
      note(`${label}: quick find per keystroke, ms`, m.keystroke);
    }
  }
} finally {
  for (const { home } of libraries) rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}
console.log(`medians of ${rounds} round(s):`);
for (const [label, values] of figures) {
  const low = Math.min(...values);
  const high = Math.max(...values);
  const range = values.length > 1 ? ` (${low.toFixed(2)}–${high.toFixed(2)})` : '';
  console.log(`${label}: ${median(values).toFixed(2)}${range}`);
}
