// Start-up: from starting the program to the first content painted in its main window (the page's own
// first-contentful-paint entry), beside the same built page in a Chromium app window (--app) from
// starting the browser, measured in one run. Goal: Norvu at most 1.1 of Chromium.
// Needs a build with the test hooks, Chromium, and a display and session bus:
//   NORVU_BIN=build-bench/norvu scripts/services/with-services --x --bus -- node bench/desktop/startup.mjs
// Both sides start warm: one start of each, not counted, fills the program's data folder and web data and
// the browser's profile, which the counted starts then reuse. The program's data folder holds one saved
// call, so it opens on Home; Chromium runs the page on its preview data. NORVU_STARTUP_ROUNDS (7) sets the
// number of counted starts of each; CHROMIUM names the browser (chromium).
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { loadavg, tmpdir } from 'node:os';
import { dirname, extname, join, normalize } from 'node:path';
import { norvuBin, startNorvu } from '../../tests/desktop/lib/program.mjs';
import { chromiumFlags, groupAlive } from './lib/chromium.mjs';

const rounds = Number(process.env.NORVU_STARTUP_ROUNDS || 7);
const chromium = process.env.CHROMIUM || 'chromium';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const range = (values, digits = 0) => `${Math.min(...values).toFixed(digits)} to ${Math.max(...values).toFixed(digits)}`;

// Posts the page's first contentful paint (milliseconds since 1970) to the server that served it.
const reportPaint = `<script>new PerformanceObserver((list) => {
  for (const entry of list.getEntries())
    if (entry.name === 'first-contentful-paint') navigator.sendBeacon('/painted', JSON.stringify([performance.timeOrigin, entry.startTime]));
}).observe({ type: 'paint', buffered: true });</script>`;

/** The built page, served as plain files, with the paint report in index.html; `painted` waits for one. */
function servePage(root) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' };
  const waiting = new Set();
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    if (request.method === 'POST' && path === '/painted') {
      let body = '';
      request.on('data', (d) => (body += d));
      request.on('end', () => {
        for (const done of waiting) done(JSON.parse(body));
        waiting.clear();
        response.writeHead(204).end();
      });
      return;
    }
    const file = join(root, path === '/' ? 'index.html' : path);
    try {
      let body = readFileSync(file);
      if (file.endsWith('index.html')) body = body.toString().replace('<head>', `<head>${reportPaint}`);
      response.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  const painted = (timeoutMs) =>
    new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('Chromium reported no paint')), timeoutMs);
      waiting.add((at) => {
        clearTimeout(timer);
        resolve(at);
      });
    });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, painted })));
}

/**
 * Milliseconds from starting the program to its main window's first contentful paint, and to the start
 * of that page's navigation (what comes before the page itself runs).
 */
async function startNorvuOnce(home) {
  const started = Date.now();
  const app = await startNorvu({ home, waitForPage: false });
  try {
    for (let i = 0; i < 400; i++) {
      const r = await app.eval(
        'main',
        "performance.getEntriesByName('first-contentful-paint').map((paint) => [performance.timeOrigin, paint.startTime])[0] ?? null",
      );
      if (r.ok && Array.isArray(r.value)) return times(r.value, started);
      await sleep(50);
    }
    throw new Error('the main window reported no paint');
  } finally {
    await app.stop();
  }
}

/** The page's [time origin, paint offset] as milliseconds since the start. */
function times([origin, paintAt], started) {
  return { paint: Math.round(origin + paintAt - started), navigation: Math.round(origin - started) };
}

/** As for the program: from starting the browser to its app window's first contentful paint. */
async function startChromiumOnce(origin, profile, painted) {
  const flags = chromiumFlags(profile);
  const paint = painted(30_000);
  const started = Date.now();
  const browser = spawn(chromium, [...flags, `--app=${origin}/index.html`], {
    env: { ...process.env, NO_AT_BRIDGE: '1' },
    stdio: 'ignore',
    detached: true,
  });
  try {
    return times(await paint, started);
  } finally {
    process.kill(-browser.pid, 'SIGTERM');
    for (let i = 0; i < 100 && groupAlive(browser.pid); i++) await sleep(100);
    if (groupAlive(browser.pid)) process.kill(-browser.pid, 'SIGKILL');
  }
}

const pageDist = join(dirname(norvuBin), 'page-dist');
if (!existsSync(join(pageDist, 'index.html'))) {
  console.error(`no built page at ${pageDist}: set NORVU_BIN to a build's norvu`);
  process.exit(1);
}
const { server, painted } = await servePage(pageDist);
const origin = `http://127.0.0.1:${server.address().port}`;
const home = mkdtempSync(join(tmpdir(), 'norvu-startup-'));
mkdirSync(join(home, 'data', 'Norvu', 'calls', '2025-01-01-000000-call'), { recursive: true });
const profile = mkdtempSync(join(tmpdir(), 'norvu-startup-chromium-'));
const norvu = [];
const browser = [];
const loads = [];
try {
  await startNorvuOnce(home);
  await startChromiumOnce(origin, profile, painted);
  for (let round = 1; round <= rounds; round++) {
    // Alternating sides, so that a change in the machine's load falls on both.
    norvu.push(await startNorvuOnce(home));
    browser.push(await startChromiumOnce(origin, profile, painted));
    loads.push(loadavg()[0]);
    const [n, c] = [norvu.at(-1), browser.at(-1)];
    console.log(
      `round ${round} of ${rounds}: Norvu ${n.paint} ms (page started at ${n.navigation}), Chromium ${c.paint} ms (${c.navigation})`,
    );
  }
} finally {
  server.close();
  rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}
const paints = (side) => side.map((t) => t.paint);
const starts = (side) => side.map((t) => t.navigation);
const ratios = norvu.map((t, i) => t.paint / browser[i].paint);
console.log('');
console.log(`load average (1 min) over the rounds: ${range(loads, 1)}`);
console.log(
  `Norvu, start to first content of the main window: ${median(paints(norvu))} ms (${range(paints(norvu))}); its page started at ${median(starts(norvu))} ms`,
);
console.log(
  `Chromium --app, start to first content of the same page: ${median(paints(browser))} ms (${range(paints(browser))}); its page started at ${median(starts(browser))} ms (baseline)`,
);
console.log(`ratio Norvu/Chromium, first content: ${median(ratios).toFixed(2)} (${range(ratios, 2)} over ${rounds} rounds)`);
console.log('goal: at most 1.1');
