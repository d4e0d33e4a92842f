// A live call recorded in the real program: a saved sign-in, the global shortcut pressed through XTest,
// the stand-in's speech service hearing a question on both sides, its model answering, and the saved call.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startNorvu } from './lib/program.mjs';
import { clickTray } from './lib/tray.mjs';
import { connectStandin } from '../standin/client.mjs';
import { reply, selectionOf, tokenAttributes, until } from './lib/liveCall.mjs';

const QUESTION = 'How does the pilot work for our team?';
const SAY = 'We run a two-week pilot on your own data, set up together in the first call.';

const selection = selectionOf(QUESTION);

describe('a live call by shortcut', () => {
  let app;
  let standin;

  before(async () => {
    standin = await connectStandin();
    await standin.reset();
    execFileSync('secret-tool', ['store', '--label=norvu', ...tokenAttributes], { input: 'nrv_e2e_live_call' });
    app = await startNorvu({
      args: ['--background'],
      env: { NORVU_SERVER_URL: standin.httpsUrl, NORVU_TEST_SPEECH_URL: standin.wssUrl },
    });
  });
  after(async () => {
    // The last test quits the program through the tray.
    if (app?.child.exitCode === null) await app.call('main', 'stop_capture', {});
    await app?.stop();
    await standin?.reset();
    execFileSync('secret-tool', ['clear', ...tokenAttributes]);
  });

  const live = async (expression) => {
    const r = await app.eval('main', `(() => { const c = window.norvu && window.norvu.liveCall; return c ? ${expression} : null; })()`);
    assert.equal(r.ok, true, r.error);
    return r.value;
  };

  test('Ctrl+Shift+L records, the question gets one grounded answer, and the call is saved with it', async () => {
    // The stand-in cannot tell the two sides apart: both hear the same final question.
    const heard = { send: [{ afterMs: 1500, results: { transcript: QUESTION, isFinal: true } }] };
    await standin.script('listen', [heard, heard]);
    await standin.script('ai.generate', [reply(selection), reply(`SAY: ${SAY}\nNOTE: Onboarding included.\nSOURCES: none`)]);
    await until(() => live('c.recovering !== undefined'), 'the live call wired at load');
    await until(async () => (await app.eval('main', 'window.norvu.auth.token')).value === 'nrv_e2e_live_call', 'the saved sign-in');

    execFileSync('xdotool', ['key', 'ctrl+shift+l']);
    await until(() => live("c.status.kind === 'listening'"), 'listening');
    await until(() => live('c.shown.length === 1'), 'a suggestion');
    assert.equal(await live('c.shown[0].say'), SAY);
    assert.deepEqual(await live("c.transcript.lines.filter((l) => l.speaker === 'them').map((l) => l.finalText)"), [
      QUESTION,
    ]);

    execFileSync('xdotool', ['key', 'ctrl+shift+l']);
    await until(() => live("c.status.kind === 'idle' && c.lastSavedCall !== undefined"), 'the saved call');
    const id = await live('c.lastSavedCall.id');
    const calls = join(app.home, 'data', 'Norvu', 'calls');
    assert.ok(readdirSync(calls).includes(id));
    const call = JSON.parse(readFileSync(join(calls, id, 'call.json'), 'utf8'));
    assert.ok(call.lines.some((line) => line.speaker === 'them' && line.text === QUESTION), JSON.stringify(call.lines));
    assert.deepEqual(call.suggestions.map((s) => [s.prompt, s.say]), [[QUESTION, SAY]]);

    // After the save the call's notes are written too; of the live answer there is one request per stage.
    const generated = await standin.requests({ route: 'ai.generate' });
    const stageOf = (request) => {
      const system = request.json?.system_instruction?.parts?.[0]?.text ?? '';
      if (system.startsWith('Select source evidence')) return 'selection';
      if (system.startsWith('You write the notes')) return 'notes';
      return 'answer';
    };
    assert.deepEqual(
      generated.map(stageOf).filter((stage) => stage !== 'notes'),
      ['selection', 'answer'],
    );
    const token = await standin.requests({ route: 'stt.token' });
    assert.equal(token[0].headers.authorization, 'Bearer nrv_e2e_live_call');
  });
  test('Quit from the tray during a recording saves the call before the program ends with 0', { timeout: 60000 }, async () => {
    const LAST = 'And what happens after the pilot?';
    await standin.script('listen', [{ send: [{ afterMs: 1000, results: { transcript: LAST, isFinal: true } }] }]);
    const before = await live('c.lastSavedCall?.id ?? null');
    execFileSync('xdotool', ['key', 'ctrl+shift+l']);
    await until(() => live("c.status.kind === 'listening'"), 'listening');
    await until(() => live(`c.transcript.lines.some((l) => l.finalText === ${JSON.stringify(LAST)})`), 'the line heard');

    clickTray('Quit');
    const exit = await Promise.race([app.exited, sleep(30000).then(() => 'still running')]);
    assert.deepEqual(exit, { code: 0, signal: null }, app.stderr);
    const calls = join(app.home, 'data', 'Norvu', 'calls');
    const saved = readdirSync(calls)
      .filter((id) => id !== before && existsSync(join(calls, id, 'call.json')))
      .map((id) => JSON.parse(readFileSync(join(calls, id, 'call.json'), 'utf8')));
    assert.ok(
      saved.some((call) => call.lines.some((line) => line.text === LAST)),
      `the call on disk holds the line: ${JSON.stringify(saved.map((call) => call.lines))}`,
    );
  });
});
