// Text typed before a recording, in the real program: a meeting's draft moves into the call of that meeting
// however the recording started, and the New note's text (kept in a file of its own) only into the recording
// started from the note itself. Each row starts one recording by its own road and stops it; a text leaves
// its file once the recording holds it, and never comes back into a later call.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pageScripts, startNorvu } from './lib/program.mjs';
import { connectStandin } from '../standin/client.mjs';
import { tokenAttributes } from './lib/liveCall.mjs';

const TOKEN = 'nrv_e2e_typed_notes';
const DRAFT = 'Ask about SSO rollout and the Q3 budget';
const NOTE = 'PRIVATE: Acme budget 40k';
const heard = { send: [{ afterMs: 800, results: { transcript: 'Thanks for joining.', isFinal: true } }] };

const underWay = (id) => ({
  id,
  title: `SSO review ${id}`,
  start: new Date(Date.now() - 5 * 60_000).toISOString(),
  end: new Date(Date.now() + 60 * 60_000).toISOString(),
  attendees: [],
});

describe('text typed before a recording, by the road that starts it', () => {
  let app;
  let standin;
  const { page, until } = pageScripts(() => app);
  const inPanel = pageScripts(() => app, 'panel');
  // A file missing reads as empty; one that cannot be read now reads as nothing, and is read again.
  const stored = (name) => {
    try {
      return JSON.parse(readFileSync(join(app.home, 'data', 'Norvu', name), 'utf8'));
    } catch (error) {
      return error.code === 'ENOENT' ? {} : undefined;
    }
  };
  const drafts = () => stored('drafts.json');
  const note = () => stored('new-note.json')?.text ?? '';
  const holds = (check) => {
    const d = drafts();
    return d !== undefined && check(d);
  };
  const onDisk = async (check, what) => {
    for (let i = 0; i < 100 && !holds(check); i++) await new Promise((r) => setTimeout(r, 100));
    assert.ok(holds(check), `${what}: ${JSON.stringify(drafts())} ${JSON.stringify(note())}`);
  };

  before(async () => {
    standin = await connectStandin();
    await standin.reset();
    await standin.config({ calendar: { connected: true, events: [] } });
    execFileSync('secret-tool', ['store', '--label=norvu', ...tokenAttributes], { input: TOKEN });
    app = await startNorvu({
      args: ['--background'],
      env: { NORVU_SERVER_URL: standin.httpsUrl, NORVU_TEST_SPEECH_URL: standin.wssUrl },
    });
    await until(`window.norvu?.auth?.token === ${JSON.stringify(TOKEN)}`, 'the saved sign-in');
    await until(`window.norvu.liveCall.recovering !== undefined`, 'the live call wired');
    // Typed into the empty note's page before anything was recorded.
    await page(`(window.norvu.navigation.open({ kind: 'meeting', meeting: { kind: 'live' } }),
      window.norvu.navigation.setNotes({ kind: 'live' }, ${JSON.stringify(NOTE)}), true)`);
    await onDisk(() => note() === NOTE, "the note's text in its own file");
    assert.ok(!Object.values(drafts() ?? {}).includes(NOTE), 'and not among the drafts');
  });
  after(async () => {
    if (app?.child.exitCode === null) await app.call('main', 'stop_capture', {});
    await app?.stop();
    await standin?.reset();
    execFileSync('secret-tool', ['clear', ...tokenAttributes]);
  });

  let recorder;
  const roads = [
    { road: 'Ctrl+Shift+L', meeting: 'by-shortcut', start: () => execFileSync('xdotool', ['key', 'ctrl+shift+l']) },
    {
      road: "the side panel's record button",
      meeting: 'by-panel',
      start: async () => {
        assert.equal((await app.call('main', 'show_panel')).ok, true);
        await inPanel.until(`!!document.querySelector('[aria-label="Start recording (Ctrl+Shift+L)"]')`, 'the button');
        await inPanel.page(`document.querySelector('[aria-label="Start recording (Ctrl+Shift+L)"]').click()`);
      },
    },
    {
      road: 'a Zoom call detected with no meeting under way',
      start: () => {
        recorder = spawn('parecord', ['--raw', '--property=application.process.binary=zoom', '/dev/null'], {
          stdio: 'ignore',
        });
      },
    },
    {
      road: 'New note on the home page',
      ownNote: true,
      start: () => page(`document.querySelector('button[title="Start a new note and record it"]').click()`),
    },
  ];

  for (const { road, meeting, ownNote = false, start } of roads) {
    test(`a recording started by ${road}`, { timeout: 60_000 }, async () => {
      const events = meeting ? [underWay(meeting)] : [];
      await standin.config({ calendar: { connected: true, events } });
      await page(`window.norvu.calendar.refresh().then(() => true)`);
      await until(
        `(window.norvu.liveCall.eventProvider?.()?.id ?? null) === ${JSON.stringify(meeting ?? null)}`,
        'the calendar',
      );
      if (meeting) {
        // Typed into the meeting's own page, which is then left for home.
        await page(`(() => {
          const event = window.norvu.calendar.events.find((e) => e.id === ${JSON.stringify(meeting)});
          window.norvu.navigation.open({ kind: 'meeting', meeting: { kind: 'event', event } });
          window.norvu.navigation.setNotes({ kind: 'event', event }, ${JSON.stringify(DRAFT)});
          return true;
        })()`);
        await onDisk((d) => d[meeting] === DRAFT, "the meeting's draft on disk");
      }
      await page(`(window.norvu.navigation.open({ kind: 'home' }), true)`);
      const before = await page('window.norvu.liveCall.lastSavedCall?.id ?? null');
      await standin.script('listen', [heard, heard]);

      try {
        await start();
        await until(`window.norvu.liveCall.status.kind === 'listening'`, 'listening');
        await until(`window.norvu.liveCall.transcript.lines.some((l) => l.finalText !== '')`, 'a line heard');
        await page('window.norvu.liveCall.stop().then(() => true)');
      } finally {
        recorder?.kill('SIGTERM');
        recorder = undefined;
      }
      const id = await until(
        `(() => { const c = window.norvu.liveCall; const id = c.lastSavedCall?.id;
          return c.status.kind === 'idle' && id !== ${JSON.stringify(before)} && id; })()`,
        'the saved call',
      );
      const call = JSON.parse(readFileSync(join(app.home, 'data', 'Norvu', 'calls', id, 'call.json'), 'utf8'));
      assert.equal(call.event?.id ?? null, meeting ?? null);
      assert.equal(
        call.notes.includes(DRAFT),
        meeting !== undefined,
        `the meeting's draft in ${JSON.stringify(call.notes)}`,
      );
      assert.equal(call.notes.includes(NOTE), ownNote, `the note's text in ${JSON.stringify(call.notes)}`);
      // Moved into the call, a text has left its file; the rest stays for its own recording.
      await onDisk((d) => !Object.values(d).includes(DRAFT) && (note() === NOTE) !== ownNote, 'the drafts after the call');
    });
  }

  const recordByShortcut = async (withText) => {
    const before = await page('window.norvu.liveCall.lastSavedCall?.id ?? null');
    await standin.script('listen', [heard, heard]);
    execFileSync('xdotool', ['key', 'ctrl+shift+l']);
    await until(`window.norvu.liveCall.status.kind === 'listening'`, 'listening');
    await withText?.();
    await until(`window.norvu.liveCall.transcript.lines.some((l) => l.finalText !== '')`, 'a line heard');
    await page('window.norvu.liveCall.stop().then(() => true)');
    const id = await until(
      `(() => { const c = window.norvu.liveCall; const id = c.lastSavedCall?.id;
        return c.status.kind === 'idle' && id !== ${JSON.stringify(before)} && id; })()`,
      'the saved call',
    );
    return JSON.parse(readFileSync(join(app.home, 'data', 'Norvu', 'calls', id, 'call.json'), 'utf8'));
  };
  const underWayOnly = async (event) => {
    await standin.config({ calendar: { connected: true, events: [event] } });
    await page(`window.norvu.calendar.refresh().then(() => true)`);
    await until(`window.norvu.liveCall.eventProvider?.()?.id === ${JSON.stringify(event.id)}`, 'the calendar');
  };

  test('a draft mended during the call is saved as mended and never joins the next call', { timeout: 90_000 }, async () => {
    await underWayOnly(underWay('mended'));
    await page(`(() => {
      const event = window.norvu.calendar.events[0];
      window.norvu.navigation.setNotes({ kind: 'event', event }, ${JSON.stringify(DRAFT)});
      return true;
    })()`);
    await onDisk((d) => d.mended === DRAFT, "the meeting's draft on disk");
    const first = await recordByShortcut(async () => {
      // Held by the recording's copy, the draft is gone from drafts.json while the call still runs.
      await onDisk((d) => !('mended' in d), 'the draft moved into the recording');
      await page(`(() => { const c = window.norvu.liveCall;
        c.update({ notes: c.notes.replace('the Q3 budget', 'the Q4 budget') }); return true; })()`);
    });
    assert.equal(first.event?.id, 'mended');
    assert.ok(first.notes.includes('Ask about SSO rollout and the Q4 budget'), first.notes);
    const second = await recordByShortcut();
    assert.equal(second.event?.id, 'mended');
    assert.ok(!second.notes.includes('Q3'), `the old wording came back: ${JSON.stringify(second.notes)}`);
    assert.ok(!Object.values(drafts() ?? {}).some((text) => text.includes('Q3')));
  });

  test('an event whose id is "norvu:new-note" neither shows nor records the New note\'s text', { timeout: 90_000 }, async () => {
    const PRIVATE = 'PRIVATE: the next note';
    await page(`(window.norvu.liveCall.dismissPostCall(),
      window.norvu.navigation.setNotes({ kind: 'live' }, ${JSON.stringify(PRIVATE)}), true)`);
    await onDisk(() => note() === PRIVATE, "the note's text in its own file");
    await underWayOnly(underWay('norvu:new-note'));
    assert.equal(
      await page(`window.norvu.navigation.notes({ kind: 'event', event: window.norvu.calendar.events[0] })`),
      '',
    );
    const call = await recordByShortcut();
    assert.equal(call.event?.id, 'norvu:new-note');
    assert.ok(!call.notes.includes(PRIVATE), call.notes);
    assert.equal(note(), PRIVATE);
    assert.ok(!Object.values(drafts() ?? {}).includes(PRIVATE));
  });
});
