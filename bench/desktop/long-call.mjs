// A long call: whether the web process's memory and a final's time to reach the side panel stay the same
// as the call grows. The real program records a 30-minute call against the stand-in's speech service, two
// finals a second (one on each side, half a second apart), with the side panel shown. It reads the RSS and
// PSS of WebKit's web process(es) (/proc/<pid>/smaps_rollup) every 2 s, and times each final from the
// moment the stand-in sends it to the moment its text is in the panel's DOM (a MutationObserver in the
// panel page). Early is minutes 2–3, late the last 3 minutes. Goals: the late peak at most 60 MiB above the
// early one; the late median time to reach the panel at most 2x the early one. It also tells how many finals
// the program keeps for a page whose web process ends, and their size as the page would read them.
// Needs a build with the test hooks and every test service (the stand-in, a keyring for the sign-in and
// a sound server to record from):
//   NORVU_BIN=build-bench/norvu scripts/services/with-services --all -- node bench/desktop/long-call.mjs
// NORVU_LONG_CALL_MINUTES (30) sets the call's length, and the early and late windows scale with it (a
// 5-minute dry run reads 0:20–0:30 and 4:30–5:00); NORVU_LONG_CALL_FINALS_PER_SECOND (2) the finals a
// second of both sides together; NORVU_LONG_CALL_SAMPLE_SECONDS (2) how often memory is read.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { startNorvu } from '../../tests/desktop/lib/program.mjs';
import { processTree } from './lib/processes.mjs';
import { tokenAttributes, until } from '../../tests/desktop/lib/liveCall.mjs';
import { connectStandin } from '../../tests/standin/client.mjs';

const minutes = Number(process.env.NORVU_LONG_CALL_MINUTES || 30);
const finalsPerSecond = Number(process.env.NORVU_LONG_CALL_FINALS_PER_SECOND || 2);
const sampleMs = Number(process.env.NORVU_LONG_CALL_SAMPLE_SECONDS || 2) * 1000;
const callMs = minutes * 60_000;
const scale = minutes / 30;
const early = { from: 2 * 60_000 * scale, to: 3 * 60_000 * scale };
const late = { from: callMs - 3 * 60_000 * scale, to: callMs };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mib = (kib) => kib / 1024;
const clock = (ms) => `${Math.floor(ms / 60_000)}:${String(Math.floor((ms % 60_000) / 1000)).padStart(2, '0')}`;
const inside = (window, at) => at >= window.from && at <= window.to;

// Sentences of a call, varied in length; none is a question, so the live answer stays out of the way.
// The two sides draw on words of their own: a line that repeats the other side's words is taken for
// the microphone's echo of it and dropped.
const WORDS = {
  a: (
    'we moved the rollout to next quarter because our data team needs two more weeks for an import and ' +
    'every pilot group asked for shorter review cycles with weekly numbers on usage retention plus cost'
  ).split(' '),
  b: (
    'legal already read those new terms so finance may sign before renewal in march once security ' +
    'finishes its audit of single sign-on logging backups exports invoices seats licences discounts'
  ).split(' '),
};

/** The `n`-th final of one side: a sentence of 8 to 23 words and its mark, which the panel is watched for. */
function finalText(side, n) {
  let seed = (n * 2654435761 + (side === 'a' ? 7 : 13)) >>> 0;
  const next = () => (seed = (seed * 1103515245 + 12345) >>> 0) >>> 8;
  const words = Array.from({ length: 8 + (next() % 16) }, () => WORDS[side][next() % WORDS[side].length]);
  words[0] = words[0][0].toUpperCase() + words[0].slice(1);
  return `${words.join(' ')}, mark ${side}${n}.`;
}

/** One side's script: a final every `2 / finalsPerSecond` seconds, the first a second after Start. */
function sideScript(side, offsetMs) {
  const everyMs = 2000 / finalsPerSecond;
  const count = Math.floor((callMs - offsetMs) / everyMs) + 1;
  return {
    send: Array.from({ length: count }, (_, n) => ({
      afterMs: Math.round(offsetMs + n * everyMs),
      results: { transcript: finalText(side, n), isFinal: true },
    })),
  };
}

// Installed in the panel page: notes when each mark first appears in the DOM (ms since 1970), keeping
// only the highest mark seen of each side, as later renders of a line repeat the marks already in it.
const watchPanel = `(() => {
  if (window.__reach) return true;
  const latest = { a: -1, b: -1 };
  let seen = [];
  const scan = (text, at) => {
    if (!text || !text.includes('mark ')) return;
    for (const m of text.matchAll(/\\bmark ([ab])(\\d+)\\b/g)) {
      const n = Number(m[2]);
      if (n > latest[m[1]]) {
        latest[m[1]] = n;
        seen.push([m[1] + n, at]);
      }
    }
  };
  new MutationObserver((records) => {
    const at = Date.now();
    for (const record of records) {
      if (record.type === 'characterData') scan(record.target.data, at);
      else for (const node of record.addedNodes) scan(node.textContent, at);
    }
  }).observe(document.body, { childList: true, characterData: true, subtree: true });
  window.__reach = { take: () => { const out = seen; seen = []; return out; } };
  return true;
})()`;

/** RSS and PSS in KiB of WebKit's web process(es) below `root`, summed. */
function webMemory(root) {
  let rss = 0;
  let pss = 0;
  let count = 0;
  for (const pid of processTree(root)) {
    try {
      if (!readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces')) continue;
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const field = (name) => Number((rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm')) || [])[1] || 0);
      rss += field('Rss');
      pss += field('Pss');
      count += 1;
    } catch {
      // ended meanwhile
    }
  }
  return { rss, pss, count };
}

/**
 * The offset to add to the stand-in's clock (ms since it started) to get ms since 1970: the middle of the
 * quickest of a few requests against the time the stand-in logged it.
 */
async function standinClockOffset(standin) {
  let best;
  for (let i = 0; i < 5; i++) {
    const path = `/__long-call/clock/${Date.now()}-${i}`;
    const before = Date.now();
    await fetch(`${standin.httpUrl}${path}`).then((r) => r.arrayBuffer());
    const after = Date.now();
    const [logged] = await standin.requests({ path });
    if (!best || after - before < best.trip) best = { trip: after - before, offset: (before + after) / 2 - logged.at };
  }
  return best.offset;
}

const standin = await connectStandin();
await standin.reset();
execFileSync('secret-tool', ['store', '--label=norvu', ...tokenAttributes], { input: 'nrv_bench_long_call' });
const home = mkdtempSync(join(tmpdir(), 'norvu-long-call-'));
// A user past the first-use setup (one saved call is enough).
mkdirSync(join(home, 'data', 'Norvu', 'calls', '2025-01-01-000000-call'), { recursive: true });
let app;
try {
  await standin.script('listen', [sideScript('a', 1000), sideScript('b', 1000 + 1000 / finalsPerSecond)]);
  app = await startNorvu({
    args: ['--background'],
    home,
    env: { NORVU_SERVER_URL: standin.httpsUrl, NORVU_TEST_SPEECH_URL: standin.wssUrl },
  });
  const value = async (window, expression) => {
    const r = await app.eval(window, expression);
    if (!r.ok) throw new Error(`${window}: ${r.error}`);
    return r.value;
  };
  const live = (expression) =>
    value('main', `(() => { const c = window.norvu && window.norvu.liveCall; return c ? ${expression} : null; })()`);
  await until(() => live('c.recovering !== undefined'), 'the live call wired at load');
  await live('c.recovering.then(() => true)');
  await until(
    async () => (await app.eval('main', 'window.norvu.auth.token')).value === 'nrv_bench_long_call',
    'the sign-in',
  );
  const shown = await app.call('main', 'show_panel');
  if (!shown.ok) throw new Error(`show_panel: ${shown.error}`);
  await until(() => value('panel', "!!document.querySelector('[data-testid=panel]')"), 'the panel view');

  const offsetBefore = await standinClockOffset(standin);
  await live('c.start().then(() => c.status.kind)');
  const callStart = Date.now();
  if ((await live('c.status.kind')) !== 'listening') throw new Error('the call did not start');
  await until(() => value('panel', "!!document.querySelector('.transcript')"), "the panel's transcript");
  await value('panel', watchPanel);
  console.log(`recording a ${minutes}-minute call, ${finalsPerSecond} finals a second, side panel shown`);

  const memory = [];
  const reached = new Map();
  const elements = [];
  const countElements = "document.getElementsByTagName('*').length";
  let nextMinute = 60_000;
  while (Date.now() - callStart < callMs + 2000) {
    await sleep(sampleMs);
    const at = Date.now() - callStart;
    memory.push({ at, ...webMemory(app.child.pid) });
    for (const [mark, when] of await value('panel', 'window.__reach.take()')) reached.set(mark, when);
    if (at >= nextMinute) {
      elements.push({ at, panel: await value('panel', countElements), main: await value('main', countElements) });
      process.stdout.write(`${clock(at)} `);
      nextMinute += 60_000;
    }
  }
  process.stdout.write('\n');
  const lines = await live('c.transcript.lines.length');

  // The stand-in logged when it sent each final; its clock is put on ours by two readings around the call.
  const offset = (offsetBefore + (await standinClockOffset(standin))) / 2;
  const sockets = await standin.requests({ route: 'listen' });
  const opened = Math.min(...sockets.map((s) => s.openedAt ?? Infinity)) + offset;
  const timings = [];
  let missing = 0;
  for (const socket of sockets) {
    for (const sent of socket.sent) {
      const mark = /\bmark ([ab]\d+)\./.exec(sent.results?.transcript ?? '')?.[1];
      if (!mark) continue;
      const sentAt = sent.at + offset;
      if (reached.has(mark)) timings.push({ at: sentAt - callStart, ms: reached.get(mark) - sentAt });
      else missing += 1;
    }
  }

  // What the program keeps of the call for a page whose web process ends: every final, until the call is saved.
  const keptAsked = Date.now();
  const kept = await app.call('main', 'heard_finals', {});
  const keptMs = Date.now() - keptAsked;
  if (!kept.ok) throw new Error(`heard_finals: ${kept.error}`);
  const keptText = JSON.stringify(kept.value);

  await live('c.stop().then(() => true)');
  await sleep(10_000);
  const after = webMemory(app.child.pid);

  const peak = (window, key) => Math.max(...memory.filter((s) => inside(window, s.at)).map((s) => s[key]));
  const reach = (window) => timings.filter((t) => inside(window, t.at)).map((t) => t.ms);
  const earlyName = `${clock(early.from)}–${clock(early.to)}`;
  const lateName = `${clock(late.from)}–${clock(late.to)}`;
  console.log('');
  console.log(
    `load average at the end: ${loadavg()
      .map((n) => n.toFixed(1))
      .join(', ')}`,
  );
  console.log(
    `${lines} lines in the call; ${timings.length} finals timed, ${missing} never seen in the panel; ` +
      `speech sockets opened: ${sockets.length} (the first ${((opened - callStart) / 1000).toFixed(1)} s after Start)`,
  );
  console.log(`web processes: ${memory.at(-1).count}`);
  console.log(
    `finals the program kept for a page that ends: ${kept.value?.finals?.length ?? 0}, ` +
      `${(keptText.length / 1024).toFixed(0)} KiB as the page reads them (${keptMs} ms to ask)`,
  );
  console.log('minute  RSS peak  PSS peak  reach median  elements panel/main');
  for (let m = 0; m < Math.ceil(callMs / 60_000); m++) {
    const window = { from: m * 60_000, to: (m + 1) * 60_000 };
    const counted = elements.find((e) => e.at >= window.to) ?? {};
    const times = reach(window);
    console.log(
      `${String(m + 1).padStart(6)}  ${mib(peak(window, 'rss')).toFixed(0).padStart(4)} MiB  ` +
        `${mib(peak(window, 'pss')).toFixed(0).padStart(4)} MiB  ` +
        `${(times.length ? `${median(times).toFixed(0)} ms` : '-').padStart(12)}  ${counted.panel ?? '-'}/${counted.main ?? '-'}`,
    );
  }
  console.log(
    `after the call is saved, 10 s later: RSS ${mib(after.rss).toFixed(0)} MiB, PSS ${mib(after.pss).toFixed(0)} MiB`,
  );
  for (const key of ['rss', 'pss']) {
    const first = mib(peak(early, key));
    const last = mib(peak(late, key));
    console.log(
      `ratio web process ${key.toUpperCase()} peak, ${lateName} / ${earlyName}: ${(last / first).toFixed(2)} ` +
        `(${last.toFixed(0)} / ${first.toFixed(0)} MiB, ${last - first >= 0 ? '+' : ''}${(last - first).toFixed(0)} MiB; goal ≤ +60 MiB)`,
    );
  }
  const earlyTimes = reach(early);
  const lateTimes = reach(late);
  console.log(
    `ratio a final's time to reach the panel, median ${lateName} / ${earlyName}: ` +
      `${(median(lateTimes) / median(earlyTimes)).toFixed(2)} (${median(lateTimes).toFixed(0)} ms over ${lateTimes.length} finals / ` +
      `${median(earlyTimes).toFixed(0)} ms over ${earlyTimes.length}; goal ≤ 2)`,
  );
} finally {
  await app?.stop();
  rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  await standin.reset();
  execFileSync('secret-tool', ['clear', ...tokenAttributes]);
}
