// Interview mode in the real program: a meeting under way in the stand-in's calendar, marked as an
// interview with its own tabs, recorded by the global shortcut, opens the interview window with those
// tabs; and a saved call whose session holds only the chat reopens in the window.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startNorvu } from './lib/program.mjs';
import { connectStandin } from '../standin/client.mjs';
import { tokenAttributes, until } from './lib/liveCall.mjs';

const TOKEN = 'nrv_e2e_interview_mode';
const start = new Date(Date.now() - 5 * 60_000);
const meeting = {
  id: 'loop-e2e',
  title: 'Initech onsite loop',
  start: start.toISOString(),
  end: new Date(start.getTime() + 60 * 60_000).toISOString(),
  meetingURL: 'https://meet.example.com/loop-e2e',
  attendees: [{ email: 'sam@initech.example', name: 'Sam Lee' }],
};
const markedTabs = [
  { id: 'sys', kind: 'code', title: 'System design', length: 'both' },
  { id: 'algo', kind: 'code', title: 'Algorithms', length: 'both' },
  { id: 'story', kind: 'behavioral', title: 'Stories', length: 'concise' },
];
const CALL = '2026-03-01-101500-chat';

/** A data folder holding the meeting's mark and a saved call whose session has only the chat tab. */
function preparedHome() {
  const home = mkdtempSync(join(tmpdir(), 'norvu-e2e-'));
  const data = join(home, 'data', 'Norvu');
  mkdirSync(join(data, 'calls', CALL), { recursive: true });
  const mark = {
    isInterview: true,
    role: { title: '', company: '', description: '' },
    title: meeting.title,
    start: meeting.start.replace(/\.\d+Z$/, 'Z'),
    tabs: markedTabs,
  };
  writeFileSync(join(data, 'interview-meetings.json'), JSON.stringify({ marks: { [meeting.id]: mark } }, null, 2));
  const session = {
    tabs: [
      {
        setup: { id: 'chat-1', kind: 'general', title: 'Chat', length: 'both' },
        turns: [
          {
            id: 'c1',
            question: 'Who leads the pilot?',
            withScreen: false,
            reply: { spoken: { _0: { say: 'Dana leads it.' } } },
            state: { done: {} },
          },
        ],
        guides: [],
      },
    ],
  };
  writeFileSync(join(data, 'calls', CALL, 'interview.json'), JSON.stringify(session, null, 2));
  return home;
}

describe('interview mode in the program', () => {
  let app;
  let standin;

  before(async () => {
    standin = await connectStandin();
    await standin.reset();
    await standin.config({ calendar: { connected: true, events: [meeting] } });
    execFileSync('secret-tool', ['store', '--label=norvu', ...tokenAttributes], { input: TOKEN });
    app = await startNorvu({
      args: ['--background'],
      home: preparedHome(),
      env: { NORVU_SERVER_URL: standin.httpsUrl, NORVU_TEST_SPEECH_URL: standin.wssUrl },
    });
  });
  after(async () => {
    if (app?.child.exitCode === null) await app.call('main', 'stop_capture', {});
    await app?.stop();
    if (app) rmSync(app.home, { recursive: true, force: true });
    await standin?.reset();
    execFileSync('secret-tool', ['clear', ...tokenAttributes]);
  });

  const main = async (expression) => {
    const r = await app.eval('main', `(() => { const n = window.norvu; return ${expression}; })()`);
    assert.equal(r.ok, true, r.error);
    return r.value;
  };
  const visible = async () => (await app.call('main', 'interview_visible')).value;

  test('a marked meeting under way, recorded by Ctrl+Shift+L, opens the window with its tabs', async () => {
    await until(() => main(`n?.auth?.token === ${JSON.stringify(TOKEN)}`), 'the saved sign-in');
    await until(() => main(`n.liveCall.eventProvider?.()?.id === ${JSON.stringify(meeting.id)}`), 'the meeting under way');
    await until(() => main(`n.interviewMeetings.marks[${JSON.stringify(meeting.id)}]?.isInterview === true`), 'the mark');
    assert.equal(await visible(), false);

    execFileSync('xdotool', ['key', 'ctrl+shift+l']);
    await until(() => main("n.liveCall.status.kind === 'listening'"), 'listening');
    assert.equal(await main('n.liveCall.event?.id'), meeting.id);
    await until(visible, 'the interview window shown', 5000);
    assert.equal(await main('n.interview.active'), true);
    assert.deepEqual(await main('n.interview.tabs.map((t) => t.setup.title)'), markedTabs.map((t) => t.title));

    execFileSync('xdotool', ['key', 'ctrl+shift+l']);
    await until(() => main("n.liveCall.status.kind === 'idle' && !n.liveCall.hasUnsavedCall"), 'the recording stopped');
  });

  test('reopening a call whose session holds only the chat shows the window', async () => {
    assert.equal((await app.call('main', 'hide_interview')).ok, true);
    assert.equal(await visible(), false);
    const opened = await app.eval(
      'main',
      `window.norvu.sessions.load(${JSON.stringify(CALL)}).then((s) => window.norvu.sessions.open(s))`,
    );
    assert.deepEqual([opened.ok, opened.value], [true, true], opened.error);
    await until(visible, 'the interview window shown', 5000);
    assert.equal(await main('n.interview.active'), false);
    assert.deepEqual(await main('n.interview.chat.turns.map((t) => t.question)'), ['Who leads the pilot?']);
  });
});
