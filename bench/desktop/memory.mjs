// Memory of the four web views: proportional set size (PSS, from /proc/<pid>/smaps_rollup) and private
// memory of the program and every process it started (WebKit's web and network processes), beside the
// same built page in Chromium app windows (--app, the browser and all its processes), measured side by
// side in one run and like for like: the program with only its main window shown against Chromium with
// the main page alone, then both with all four pages shown. Goal: the program at most 0.5 of Chromium.
// Needs a build with the test hooks, Chromium, and a display and session bus:
//   NORVU_BIN=build-bench/norvu scripts/services/with-services --x --bus -- node bench/desktop/memory.mjs
// The page Chromium shows is the one embedded in that build (<build>/page-dist), served from 127.0.0.1;
// without the program around it, it runs on its preview data. NORVU_MEMORY_ROUNDS (3) sets how many
// rounds the medians are taken over; NORVU_MEMORY_SETTLE_SECONDS (8) how long each side rests before
// it is measured. CHROMIUM names the browser (chromium). NORVU_MEMORY_POLICIES=never,on-demand,always
// also measures the program under each of WebKit's hardware-acceleration policies (beside the one it
// chooses for the display), to weigh them on this machine.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { loadavg, tmpdir } from 'node:os';
import { dirname, extname, join, normalize } from 'node:path';
import { norvuBin, startNorvu } from '../../tests/desktop/lib/program.mjs';
import { chromiumFlags, groupAlive } from './lib/chromium.mjs';
import { processTree } from './lib/processes.mjs';

const rounds = Number(process.env.NORVU_MEMORY_ROUNDS || 3);
const settleMs = Number(process.env.NORVU_MEMORY_SETTLE_SECONDS || 8) * 1000;
const chromium = process.env.CHROMIUM || 'chromium';
const policies = (process.env.NORVU_MEMORY_POLICIES || '').split(',').filter(Boolean);
const views = ['index.html', 'index.html?view=panel', 'index.html?view=interview', 'index.html?view=repo'];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mib = (kib) => `${(kib / 1024).toFixed(0)} MiB`;

/**
 * PSS in KiB of `root` and everything below it, with the share of each process name, and the private
 * part (pages no other process maps): PSS also moves with whatever else maps the same libraries.
 */
function pss(root) {
  let total = 0;
  let own = 0;
  const byName = new Map();
  for (const pid of processTree(root)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const field = (name) => Number((rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm')) || [])[1] || 0);
      const kib = field('Pss');
      const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      total += kib;
      own += field('Private_Clean') + field('Private_Dirty');
      byName.set(name, (byName.get(name) ?? 0) + kib);
    } catch {
      // ended meanwhile, or not ours to read
    }
  }
  return { total, own, byName };
}

/** The median of three readings a second apart, once the side has rested. */
async function settledPss(root) {
  await sleep(settleMs);
  const readings = [];
  for (let i = 0; i < 3; i++) {
    readings.push(pss(root));
    if (i < 2) await sleep(1000);
  }
  return readings.sort((a, b) => a.total - b.total)[1];
}

function show(label, reading) {
  const parts = [...reading.byName]
    .sort((a, b) => b[1] - a[1])
    .map(([name, kib]) => `${name} ${mib(kib)}`)
    .join(', ');
  console.log(`  ${label}: ${mib(reading.total)} (${parts}; private ${mib(reading.own)})`);
}

/** The built page of NORVU_BIN's build, served as the program serves it (one origin, plain files). */
function servePage(root) {
  const types = {
    '.html': 'text/html',
    '.js': 'text/javascript',
    '.css': 'text/css',
    '.woff2': 'font/woff2',
    '.svg': 'image/svg+xml',
    '.png': 'image/png',
    '.json': 'application/json',
  };
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    const file = join(root, path === '/' ? 'index.html' : path);
    try {
      const body = readFileSync(file);
      response.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function measureNorvu(policy) {
  // A user past the first-use setup (one saved call is enough), so the main window rests on Home.
  const home = mkdtempSync(join(tmpdir(), 'norvu-memory-'));
  mkdirSync(join(home, 'data', 'Norvu', 'calls', '2025-01-01-000000-call'), { recursive: true });
  const app = await startNorvu({ home, env: policy ? { NORVU_TEST_WEB_ACCELERATION: policy } : {} });
  try {
    const idle = await settledPss(app.child.pid);
    for (const command of ['show_panel', 'show_interview', 'show_repo']) await app.call('main', command);
    const shown = await settledPss(app.child.pid);
    return { idle, shown };
  } finally {
    await app.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

async function measureChromium(origin) {
  const profile = mkdtempSync(join(tmpdir(), 'norvu-memory-chromium-'));
  const flags = chromiumFlags(profile);
  const env = { ...process.env, NO_AT_BRIDGE: '1' };
  // A process group of its own, so that the browser and every process it started can be ended together.
  const first = spawn(chromium, [...flags, `--app=${origin}/${views[0]}`], { env, stdio: 'ignore', detached: true });
  try {
    const one = await settledPss(first.pid);
    // Later starts with the same profile hand their window to the first browser and end.
    for (const view of views.slice(1)) {
      const next = spawn(chromium, [...flags, `--app=${origin}/${view}`], { env, stdio: 'ignore' });
      await new Promise((r) => next.on('exit', r));
    }
    const four = await settledPss(first.pid);
    return { one, four };
  } finally {
    process.kill(-first.pid, 'SIGTERM');
    for (let i = 0; i < 100 && groupAlive(first.pid); i++) await sleep(100);
    if (groupAlive(first.pid)) process.kill(-first.pid, 'SIGKILL');
    rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

const pageDist = join(dirname(norvuBin), 'page-dist');
if (!existsSync(join(pageDist, 'index.html'))) {
  console.error(`no built page at ${pageDist}: set NORVU_BIN to a build's norvu`);
  process.exit(1);
}
const server = await servePage(pageDist);
const origin = `http://127.0.0.1:${server.address().port}`;
const ratios = new Map();
const note = (label, value) => ratios.set(label, [...(ratios.get(label) ?? []), value]);
try {
  for (let round = 1; round <= rounds; round++) {
    console.log(`round ${round} of ${rounds}`);
    const norvu = await measureNorvu();
    const others = [];
    for (const policy of policies) others.push([policy, await measureNorvu(policy)]);
    const browser = await measureChromium(origin);
    /** Notes PSS and private ratios of one side of the program against the same shown pages in Chromium. */
    const compare = (label, reading, baseline) => {
      note(`${label}, PSS`, reading.total / baseline.total);
      note(`${label}, private`, reading.own / baseline.own);
    };
    show('Norvu, only the main window shown', norvu.idle);
    show('Chromium, the main page alone (baseline)', browser.one);
    show('Norvu, all four windows shown', norvu.shown);
    show('Chromium, four app windows (baseline)', browser.four);
    for (const [policy, reading] of others) {
      show(`Norvu with acceleration "${policy}", main window shown`, reading.idle);
      show(`Norvu with acceleration "${policy}", all four shown`, reading.shown);
      compare(`Norvu with acceleration "${policy}", main window shown / Chromium, main page`, reading.idle, browser.one);
      compare(`Norvu with acceleration "${policy}", all four shown / Chromium, four pages`, reading.shown, browser.four);
    }
    compare('Norvu idle (main window shown, three hidden) / Chromium, main page alone', norvu.idle, browser.one);
    compare('Norvu, all four windows shown / Chromium, four app windows', norvu.shown, browser.four);
  }
} finally {
  server.close();
}
console.log('');
const range = (values) => `${Math.min(...values).toFixed(2)} to ${Math.max(...values).toFixed(2)}`;
console.log(`load average at the end: ${loadavg().map((n) => n.toFixed(1)).join(', ')}`);
for (const [label, values] of [...ratios].reverse()) {
  console.log(`ratio ${label}: ${median(values).toFixed(2)} (${range(values)} over ${values.length} rounds)`);
}
console.log('goal: Norvu idle at most 0.5 of Chromium with the same page shown');
