// What quick find's structures cost in the real program's web process at scale: a start on a kept library
// (NORVU_SCALE_KEEP_DIR, as library-scale.mjs made it; NORVU_QF_SIZE picks it, 100000s by default), quick
// find's learning awaited with the chat's index, then each structure dropped in turn, and the web processes'
// PSS and the engine's heap after collection (its log, `JSC_logGC`) read each time, while the engine collects
// every second (`JSC_collectContinuously`: the page has no way to ask for a collection). The heap after
// collection is the steady figure; the PSS moves by tens of MiB with the load. The fields it drops are read
// through the page's handle on quick find (window.norvu.quickFind), so this script follows their names.
// The first start on a library is a cold one that writes the caches and the chat's index; later ones are warm.
// NORVU_QF_SETTLE_SECONDS (10) is the rest before each reading.
//   NORVU_BIN=build-bench/norvu NORVU_SCALE_KEEP_DIR=<dir> scripts/services/with-services --x --bus -- \
//     node bench/desktop/quick-find-memory.mjs
import { readdirSync, rmSync, existsSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { startNorvu } from '../../tests/desktop/lib/program.mjs';
import { processTree, pssOf } from './lib/processes.mjs';

const keepDir = process.env.NORVU_SCALE_KEEP_DIR;
if (!keepDir) throw new Error('NORVU_SCALE_KEEP_DIR names the kept libraries');
const size = process.env.NORVU_QF_SIZE || '100000s';
const settleMs = Number(process.env.NORVU_QF_SETTLE_SECONDS || 10) * 1000;
const home = join(keepDir, `${size}-v2`);
if (!existsSync(join(home, 'generated'))) throw new Error(`no kept library at ${home}: run library-scale.mjs first`);
const count = readdirSync(join(home, 'data', 'Norvu', 'calls')).length;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The web processes' PSS in MiB (the program's tree less the program). */
const webPss = (app) => {
  let total = 0;
  for (const pid of processTree(app.child.pid)) if (pid !== app.child.pid) total += pssOf(pid);
  return total / 1024;
};

async function page(app, expression) {
  const reply = await app.eval('main', expression);
  if (!reply.ok) throw new Error(reply.error);
  return reply.value;
}
async function until(app, expression, timeoutMs = 1_800_000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await page(app, expression).catch(() => false))) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${expression}`);
    await sleep(250);
  }
}

const lastCollected = new Map();
let logRead = 0;

/** A rest while the engine collects (and its allocator gives back what was freed); the readings. */
async function reading(app, label) {
  await sleep(settleMs);
  // Each heap's size after its last collection; the page's is the largest (the others are workers').
  const log = app.stderr;
  for (const line of log.slice(logRead, log.lastIndexOf('\n') + 1).split('\n')) {
    const collected = line.match(/^\[GC<(0x[0-9a-f]+)>:.* => (\d+)kb, p=/);
    if (collected) lastCollected.set(collected[1], Number(collected[2]));
  }
  logRead = log.lastIndexOf('\n') + 1;
  const heap = Math.max(0, ...lastCollected.values()) / 1024;
  const pss = webPss(app);
  console.log(
    `${label.padEnd(48)} web PSS ${pss.toFixed(0)} MiB, heap after collection ${heap.toFixed(0)} MiB (load ${loadavg()[0].toFixed(1)})`,
  );
  return { pss, heap };
}

// Only the calls and what the program keeps in its cache folder stay between runs.
for (const entry of readdirSync(join(home, 'data', 'Norvu'))) {
  if (entry !== 'calls')
    rmSync(join(home, 'data', 'Norvu', entry), {
      recursive: true,
      force: true,
    });
}
const app = await startNorvu({
  home,
  waitForPage: false,
  env: {
    JSC_logGC: '1',
    JSC_collectContinuously: '1',
    JSC_collectContinuouslyPeriodMS: '1000',
  },
});
try {
  await until(app, `window.norvu?.library?.calls.length >= ${count} && !window.norvu.library.reading`);
  console.log(`${count} calls listed`);
  await until(app, `window.norvu.callSearch.upToDate`);
  await until(
    app,
    `window.norvu.quickFind.learning === undefined && window.norvu.quickFind.list?.calls === window.norvu.library.calls`,
  );
  const steps = [
    ['quick find learnt', ''],
    ['quick find learnt, again', ''],
    ['the list dropped (its people, places, events)', 'q.list = undefined; q.search = undefined; q.wanted = [];'],
    ["the people's index dropped", 'q.people = new q.people.constructor(); q.personText = new WeakMap();'],
    [
      "the words' search text and kept searches",
      'w.searched = []; w.searchedAt = []; w.starts = new Int32Array(0); w.searches.clear(); w.gathered = undefined;',
    ],
    ["the words' blocks of texts", 'w.blocks.length = 0; w.recent = new Int32Array(0);'],
    ['the words themselves and their map', 'w.words.length = 0; w.idOfWord.clear();'],
    [
      "the written words' table",
      'w.units = new Uint16Array(0); w.slots = new Int32Array(0); w.writtenWord = new Int32Array(0); w.writtenStarts = new Int32Array(0); w.counts = new Int32Array(0); w.lastText = new Int32Array(0);',
    ],
    ["the words' index itself", 'q.words = new w.constructor();'],
  ];
  const figures = [];
  for (const [label, drop] of steps) {
    if (drop)
      await page(app, `(() => { const q = window.norvu.quickFind; const w = q.words; ${drop} return true; })()`);
    figures.push([label, await reading(app, label)]);
  }
  const mib = (before, after) =>
    `heap ${(before.heap - after.heap).toFixed(0)} MiB, PSS ${(before.pss - after.pss).toFixed(0)} MiB`;
  for (let i = 2; i < figures.length; i++)
    console.log(`${figures[i][0].padEnd(48)} ${mib(figures[i - 1][1], figures[i][1])}`);
  console.log(`quick find in all: ${mib(figures[1][1], figures.at(-1)[1])}`);
} finally {
  await app.stop();
}
