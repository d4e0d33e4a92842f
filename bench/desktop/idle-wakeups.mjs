// How often the idle program wakes: context switches of every thread of the program over 30 s with
// only the main window shown (goal: fewer than 5 a second), beside the same count with the interview
// window shown and its click regions set, when the click-through poller must run.
// Needs a build with the test hooks and a display and session bus:
//   NORVU_BIN=build-test/norvu scripts/services/with-services --x --bus -- node bench/desktop/idle-wakeups.mjs
// NORVU_IDLE_SECONDS shortens the counting for a trial run. The machine's other work does not count:
// only switches of the program's own threads are read.
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startNorvu } from '../../tests/desktop/lib/program.mjs';

const seconds = Number(process.env.NORVU_IDLE_SECONDS || 30);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Context switches (voluntary and not) of each thread of `pid`, by thread id, with its name. */
function switches(pid) {
  const out = new Map();
  for (const tid of readdirSync(`/proc/${pid}/task`)) {
    try {
      const status = readFileSync(`/proc/${pid}/task/${tid}/status`, 'utf8');
      const field = (name) => Number((status.match(new RegExp(`^${name}:\\s+(\\d+)`, 'm')) || [])[1] || 0);
      const name = (status.match(/^Name:\s+(.*)$/m) || [])[1] || '?';
      out.set(tid, {
        name,
        count: field('voluntary_ctxt_switches') + field('nonvoluntary_ctxt_switches'),
      });
    } catch {
      // the thread ended while the folder was read
    }
  }
  return out;
}

/** Wake-ups a second over the counting time, in all and by thread name. */
async function count(pid) {
  const before = switches(pid);
  await sleep(seconds * 1000);
  const after = switches(pid);
  const byName = new Map();
  let total = 0;
  for (const [tid, { name, count: n }] of after) {
    const woke = n - (before.get(tid)?.count ?? 0);
    total += woke;
    byName.set(name, (byName.get(name) ?? 0) + woke);
  }
  return { perSecond: total / seconds, byName };
}

function show(label, result) {
  console.log(`${label}: ${result.perSecond.toFixed(1)} wake-ups a second`);
  const busiest = [...result.byName].filter(([, n]) => n > 0).sort((a, b) => b[1] - a[1]);
  for (const [name, n] of busiest.slice(0, 8)) console.log(`  ${name.padEnd(16)} ${(n / seconds).toFixed(2)}/s`);
}

// A user past the first-use setup (one saved call is enough), so the main window rests on Home
// rather than on the setup's moving level bars.
const home = mkdtempSync(join(tmpdir(), 'norvu-idle-'));
mkdirSync(join(home, 'data', 'Norvu', 'calls', '2025-01-01-000000-call'), { recursive: true });
const app = await startNorvu({ home });
try {
  await sleep(5000); // start-up work (page loads, first scans) settles first
  const idle = await count(app.child.pid);
  show(`idle, only the main window shown (${seconds} s)`, idle);

  const regions = {
    enabled: true,
    scale: 1,
    pass: [[0, 0, 200, 200]],
    keep: [],
  };
  await app.call('interview', 'set_click_through_regions', regions);
  await app.call('main', 'show_interview');
  await sleep(1000);
  const polling = await count(app.child.pid);
  show(`interview window shown with click regions (${seconds} s)`, polling);
  await app.call('main', 'hide_interview');

  console.log(`\nidle wake-ups a second: ${idle.perSecond.toFixed(1)} (goal: below 5)`);
  console.log(`ratio idle / poller running: ${(idle.perSecond / polling.perSecond).toFixed(2)}`);
} finally {
  await app.stop();
  rmSync(home, { recursive: true, force: true });
}
