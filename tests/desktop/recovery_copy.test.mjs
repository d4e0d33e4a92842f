// The recovery copy of a live call in the real program, killed with SIGKILL: what reached the program
// 10 s before the kill is in the call offered after the restart, and a call saved just before the kill
// is neither offered again nor saved twice. Copies left beside saved calls are dropped only when a saved
// call holds all of them.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startNorvu } from './lib/program.mjs';
import { connectStandin } from '../standin/client.mjs';
import { tokenAttributes, until } from './lib/liveCall.mjs';

const FINALS = 24;
const text = (n) => `Point number ${n} of the plan.`;

describe('the recovery copy of a live call', () => {
  let standin;
  let home;
  let app;

  before(async () => {
    standin = await connectStandin();
    execFileSync('secret-tool', ['store', '--label=norvu', ...tokenAttributes], { input: 'nrv_e2e_recovery' });
  });
  after(async () => {
    await app?.stop();
    if (home) rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    await standin?.reset();
    execFileSync('secret-tool', ['clear', ...tokenAttributes]);
  });

  const start = async () => {
    app = await startNorvu({
      args: ['--background'],
      home,
      env: { NORVU_SERVER_URL: standin.httpsUrl, NORVU_TEST_SPEECH_URL: standin.wssUrl },
    });
    await until(() => live('c.recovering !== undefined'), 'the live call wired at load');
    assert.equal(await live('c.recovering.then(() => true)'), true);
  };
  const kill = async () => {
    app.child.kill('SIGKILL');
    await app.exited;
    await app.stop();
    app = undefined;
  };
  const live = async (expression) => {
    const r = await app.eval('main', `(() => { const c = window.norvu && window.norvu.liveCall; return c ? ${expression} : null; })()`);
    assert.equal(r.ok, true, r.error);
    return r.value;
  };
  const record = async () => {
    await until(async () => (await app.eval('main', 'window.norvu.auth.token')).value === 'nrv_e2e_recovery', 'the saved sign-in');
    await live('c.start().then(() => c.status.kind)');
    assert.equal(await live('c.status.kind'), 'listening');
  };
  const calls = () => join(home, 'data', 'Norvu', 'calls');
  /** An empty data folder, with no program running on the last one. */
  const freshHome = async () => {
    await app?.stop();
    app = undefined;
    if (home) rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    home = mkdtempSync(join(tmpdir(), 'norvu-e2e-'));
    await standin.reset();
  };
  const copies = () => (existsSync(join(calls(), '.unsaved')) ? readdirSync(join(calls(), '.unsaved')) : []);

  test('a kill mid-call loses no final that reached the program 10 s or more before it', { timeout: 90000 }, async () => {
    home = mkdtempSync(join(tmpdir(), 'norvu-e2e-'));
    await standin.reset();
    // One final a second on each side.
    const heard = { send: Array.from({ length: FINALS }, (_, i) => ({ afterMs: 1000 * (i + 1), results: { transcript: text(i), isFinal: true } })) };
    await standin.script('listen', [heard, heard]);
    await start();
    await record();

    const reached = [];
    for (let n = 0; n < 18; n++) {
      await app.waitEvent('transcript', (p) => p.kind === 'final' && p.text === text(n), 15000);
      reached.push(Date.now());
    }
    await sleep(400);
    const killedAt = Date.now();
    await kill();
    const due = reached.flatMap((at, n) => (killedAt - at >= 10000 ? [text(n)] : []));
    assert.ok(due.length >= 5, `finals older than 10 s: ${due.length}`);

    await start();
    assert.equal(await live('c.hasUnsavedCall'), true, 'the call is offered after the restart');
    const kept = (await live("c.pendingCall.lines.map((l) => l.text).join(' ')")) ?? '';
    for (const line of due) assert.ok(kept.includes(line), `"${line}" is in the recovered call: ${kept}`);
    await live('c.retrySave()');
    assert.equal(await live('c.hasUnsavedCall'), false);
    assert.deepEqual(copies(), []);
    await app.stop();
    app = undefined;
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    home = undefined;
  });

  test('a kill right after call.json is written gives one call after the restart, not offered again', { timeout: 90000 }, async () => {
    home = mkdtempSync(join(tmpdir(), 'norvu-e2e-'));
    await standin.reset();
    const heard = { send: [{ afterMs: 1000, results: { transcript: text(1), isFinal: true } }] };
    await standin.script('listen', [heard, heard]);
    await start();
    await record();
    await until(() => live(`c.transcript.lines.some((l) => l.finalText === ${JSON.stringify(text(1))})`), 'the final');

    // The program is held at the moment after call.json is on disk and before its copy is deleted.
    await live('(window.norvu.liveCall.deps.adapter.removeUnsavedCopy = () => new Promise(() => {}), true)');
    await live('c.stop().then(() => true)');
    const id = await live('c.lastSavedCall && c.lastSavedCall.id');
    assert.ok(id, 'the call was saved');
    assert.ok(existsSync(join(calls(), id, 'call.json')));
    assert.equal(copies().length, 1, 'its copy is still there');
    await kill();

    await start();
    assert.equal(await live('c.hasUnsavedCall'), false, 'the saved call is not offered again');
    assert.equal(await live('c.status.kind'), 'idle');
    assert.deepEqual(copies(), []);
    assert.deepEqual(readdirSync(calls()).filter((name) => !name.startsWith('.')), [id]);
  });

  test('at start-up a copy is dropped when a saved call holds all of it, completes the call it only adds notes to, and is offered else', { timeout: 90000 }, async () => {
    await freshHome();
    const line = (speaker, text, at) => ({ speaker, text, at });
    const review = {
      id: '2025-03-05-140709-acme-review',
      title: 'Acme review',
      startedAt: '2025-03-05T14:07:09Z',
      lines: [line('them', 'Can we see the security report?', '2025-03-05T14:07:12Z'), line('you', 'I will send it today.', '2025-03-05T14:07:20Z')],
      notes: 'Send SOC 2',
    };
    const planning = { id: '2025-03-05-160000-planning', title: 'Planning', startedAt: '2025-03-05T16:00:00Z', lines: [], notes: 'Budget owner: Dana' };
    const saved = {};
    for (const call of [review, planning]) {
      mkdirSync(join(calls(), call.id), { recursive: true });
      saved[call.id] = JSON.stringify({ ...call, brief: '' }, null, 2);
      writeFileSync(join(calls(), call.id, 'call.json'), saved[call.id]);
    }
    // Each copy's brief names its row; copies are looked at in the order of their file names.
    const rows = [
      ['the id of a saved call, another start and other lines', 'offered', { ...review, startedAt: '2025-03-06T09:00:00Z', lines: [line('them', 'Where is the invoice?', '2025-03-06T09:00:05Z')], notes: '' }],
      ['another id and the start of a saved call, neither with lines', 'offered', { ...planning, id: '2025-03-05-160000-legal', notes: 'Ask legal about the DPA' }],
      // A crash between a save and the save of notes typed meanwhile: that call is completed, never saved twice.
      ['a saved call plus notes typed after its call.json was written', 'completed', { ...review, notes: 'Send SOC 2\nCall back on Friday' }],
      ['a saved call as it was written', 'dropped', review],
      ['another id, a saved call start and notes it contains', 'dropped', { ...planning, id: '2025-03-05-160000-planning-2', notes: 'Budget owner' }],
    ];
    mkdirSync(join(calls(), '.unsaved'), { recursive: true });
    rows.forEach(([what, , call], i) => writeFileSync(join(calls(), '.unsaved', `${1000 + i}.json`), JSON.stringify({ ...call, brief: what })));

    await start();
    const offered = [];
    const listed = `${JSON.stringify(Object.keys(saved))}.every((id) => window.norvu.library.call(id))`;
    for (let label = await live('c.hasUnsavedCall && c.pendingCall.brief'); label; ) {
      offered.push(label);
      assert.equal((await app.eval('main', listed)).value, true, `the saved calls stay listed beside "${label}"`);
      assert.equal(await live('c.retrySave().then(() => c.hasUnsavedCall)'), false, `"${label}" is saved`);
      const was = label;
      await until(async () => {
        label = await live('c.hasUnsavedCall && c.pendingCall.brief');
        return label ? label !== was : copies().length === 0;
      }, `the copy after "${was}"`);
    }
    assert.deepEqual(offered, rows.filter(([, fate]) => fate === 'offered').map(([what]) => what));
    assert.deepEqual(copies(), []);
    assert.equal(JSON.parse(readFileSync(join(calls(), review.id, 'call.json'), 'utf8')).notes, 'Send SOC 2\nCall back on Friday');
    assert.equal(readFileSync(join(calls(), planning.id, 'call.json'), 'utf8'), saved[planning.id], 'the other saved call is untouched');
    const folders = readdirSync(calls()).filter((name) => !name.startsWith('.'));
    assert.equal(folders.length, 2 + offered.length, `each offered copy is a call of its own: ${folders}`);
  });

  test('a copy whose id names no folder is saved under a fresh id, and recording is never blocked', { timeout: 90000 }, async () => {
    await freshHome();
    const ids = ['../../escaped', 'x'.repeat(400), 'a\u0000b'];
    mkdirSync(join(calls(), '.unsaved'), { recursive: true });
    ids.forEach((id, i) =>
      writeFileSync(
        join(calls(), '.unsaved', `${2000 + i}.json`),
        JSON.stringify({
          id,
          title: `Escaped ${i}`,
          startedAt: `2025-03-05T1${i}:00:00Z`,
          lines: [{ speaker: 'them', text: `Line of copy ${i}`, at: `2025-03-05T1${i}:00:05Z` }],
          notes: `Notes of copy ${i}`,
          brief: '',
        }),
      ),
    );
    await start();
    for (let i = 0; i < ids.length; i++) {
      await until(() => live('c.hasUnsavedCall'), `copy ${i} offered`);
      assert.equal(await live('c.retrySave().then(() => c.status.kind)'), 'idle', `copy ${i} is saved`);
    }
    await until(() => copies().length === 0, 'every copy saved');
    const folders = readdirSync(calls()).filter((name) => !name.startsWith('.')).sort();
    assert.equal(folders.length, ids.length, `one folder each: ${folders}`);
    for (const [i, folder] of folders.entries()) {
      assert.match(folder, new RegExp(`^2025-03-05-\\d{6}-escaped-${i}$`));
      const call = JSON.parse(readFileSync(join(calls(), folder, 'call.json'), 'utf8'));
      assert.deepEqual([call.notes, call.lines.map((l) => l.text)], [`Notes of copy ${i}`, [`Line of copy ${i}`]]);
    }
    assert.ok(!existsSync(join(home, 'data', 'escaped')), 'nothing was written outside the calls folder');
    await standin.script('listen', [{ send: [] }, { send: [] }]);
    await record();
  });
});
