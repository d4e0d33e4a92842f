// The side panel in the real program: the answer to a heard question shown in the panel window, notes
// typed there by XTest reaching the main page whole, and a call detected from the sound server
// recorded by itself and saved with its app when it ends.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startNorvu, xWindows } from './lib/program.mjs';
import { connectStandin } from '../standin/client.mjs';
import { reply, selectionOf, tokenAttributes, until } from './lib/liveCall.mjs';

const QUESTION = 'How does the pilot work for our team?';
const SAY = 'We run a two-week pilot on your own data, set up together in the first call.';
const NOTES = 'Budget owner is Dana; renewal due in March.';

const selection = selectionOf(QUESTION);

describe('the side panel in the program', () => {
  let app;
  let standin;

  before(async () => {
    standin = await connectStandin();
    await standin.reset();
    execFileSync('secret-tool', ['store', '--label=norvu', ...tokenAttributes], { input: 'nrv_e2e_panel' });
    app = await startNorvu({
      args: ['--background'],
      env: {
        NORVU_SERVER_URL: standin.httpsUrl,
        NORVU_TEST_SPEECH_URL: standin.wssUrl,
      },
    });
  });
  after(async () => {
    await app?.call('main', 'stop_capture', {});
    await app?.stop();
    await standin?.reset();
    execFileSync('secret-tool', ['clear', ...tokenAttributes]);
  });

  const value = async (window, expression) => {
    const r = await app.eval(window, expression);
    assert.equal(r.ok, true, r.error);
    return r.value;
  };
  const live = (expression) =>
    value('main', `(() => { const c = window.norvu && window.norvu.liveCall; return c ? ${expression} : null; })()`);
  const inPanel = (expression) => value('panel', expression);

  test('the heard question is answered in the panel window, and notes typed there reach the main page whole', async () => {
    const heard = {
      send: [{ afterMs: 1500, results: { transcript: QUESTION, isFinal: true } }],
    };
    await standin.script('listen', [heard, heard]);
    await standin.script('ai.generate', [reply(selection), reply(`SAY: ${SAY}\nSOURCES: none`)]);
    await until(() => live('c.recovering !== undefined'), 'the live call wired at load');
    await until(
      async () => (await app.eval('main', 'window.norvu.auth.token')).value === 'nrv_e2e_panel',
      'the sign-in',
    );
    assert.equal((await app.call('main', 'show_panel')).ok, true);
    await until(() => inPanel("!!document.querySelector('[data-testid=panel]')"), 'the panel view');

    // The panel's record button goes through the main page as a panel command.
    await inPanel(`document.querySelector('[aria-label="Start recording (Ctrl+Shift+L)"]').click()`);
    await until(() => live("c.status.kind === 'listening'"), 'listening');
    await until(() => inPanel("document.querySelector('.say-text')?.textContent"), 'the answer in the panel');
    assert.equal(await inPanel("document.querySelector('.say-text').textContent"), SAY);

    const panel = (await xWindows(app.child.pid)).find((w) => w.role === 'panel');
    execFileSync('xdotool', ['windowfocus', '--sync', panel.id]);
    await inPanel(`(document.querySelector('[data-tab="myNotes"]').click(), true)`);
    await until(() => inPanel("!!document.querySelector('.my-notes')"), 'My notes');
    await inPanel("(document.querySelector('.my-notes').focus(), document.activeElement.className)");
    const since = app.events.length;
    execFileSync('xdotool', ['type', '--delay', '15', NOTES]);
    await app.waitEvent('panel-state', (state) => state?.notes === NOTES, 10000, since);
    await until(async () => (await live('c.notes')) === NOTES, 'the notes in the main page');
    assert.equal(await inPanel("document.querySelector('.my-notes').value"), NOTES);

    await inPanel(`document.querySelector('[aria-label="Stop and write the notes (Ctrl+Shift+L)"]').click()`);
    await until(() => live("c.status.kind === 'idle' && c.lastSavedCall !== undefined"), 'the saved call');
    assert.equal(await live('c.lastSavedCall.notes'), NOTES);
    await until(() => inPanel("document.body.textContent.includes('Call saved')"), 'Call saved in the panel');
  });

  test('a zoom stream on the microphone starts a recording by itself, and its end saves the call as Zoom', async () => {
    const said = {
      send: [
        {
          afterMs: 500,
          results: { transcript: 'Thanks, talk soon.', isFinal: true },
        },
      ],
    };
    await standin.script('listen', [said, said]);
    const saved = await live('c.lastSavedCall.id');
    const recorder = spawn('parecord', ['--raw', '--property=application.process.binary=zoom', '/dev/null'], {
      stdio: 'ignore',
    });
    try {
      await until(() => live("c.status.kind === 'listening'"), 'a recording started by the detected call');
      assert.equal(await live('c.app'), 'Zoom');
      await until(() => live('c.transcript.lines.some((l) => l.finalText !== "")'), 'a line heard');
    } finally {
      recorder.kill('SIGTERM');
    }
    await until(
      () =>
        live(
          `c.status.kind === 'idle' && c.lastSavedCall !== undefined && c.lastSavedCall.id !== ${JSON.stringify(saved)}`,
        ),
      'the call saved when it ended',
      30000,
    );
    const id = await live('c.lastSavedCall.id');
    const call = JSON.parse(readFileSync(join(app.home, 'data', 'Norvu', 'calls', id, 'call.json'), 'utf8'));
    assert.equal(call.app, 'Zoom');
    assert.match(call.title, / on Zoom$/);
  });
});
