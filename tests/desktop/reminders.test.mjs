// Meeting reminders in the program: the calendar (from the stand-in) holds a meeting that starts in
// 30 s; the page announces it once as a desktop notification (read by a stand-in notification
// service on the private bus), and a click on it opens that meeting's page in the main window.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { until } from './lib/liveCall.mjs';
import { startNorvu } from './lib/program.mjs';
import { connectStandin } from '../standin/client.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const BODY = 'Your meeting is starting. Open norvu to take notes.';

/** The stand-in notification service: what was shown, and clicks on it. */
async function startNotificationService() {
  const child = spawn('/usr/bin/python3', [join(here, 'lib', 'notification_service.py')], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const shown = [];
  let ready;
  const started = new Promise((resolve, reject) => {
    ready = resolve;
    child.once('exit', (code) => reject(new Error(`the notification service ended (${code})`)));
  });
  createInterface({ input: child.stdout }).on('line', (line) => {
    const message = JSON.parse(line);
    if (message.ready) ready();
    else if (message.error) throw new Error(message.error);
    else shown.push(message);
  });
  await started;
  return {
    shown,
    click: (id) => child.stdin.write(`click ${id}\n`),
    stop: () => child.kill(),
  };
}

describe('meeting reminders', () => {
  let app;
  let standin;
  let notifications;
  const start = new Date(Date.now() + 30_000);
  const meeting = {
    id: 'standup-e2e',
    title: 'Globex standup',
    start: start.toISOString(),
    end: new Date(start.getTime() + 30 * 60_000).toISOString(),
    attendees: [{ email: 'dana@globex.io', name: 'Dana Kim' }],
  };

  before(async () => {
    notifications = await startNotificationService();
    standin = await connectStandin();
    await standin.config({ calendar: { connected: true, events: [meeting] } });
    app = await startNorvu({ env: { NORVU_SERVER_URL: standin.httpUrl } });
    const signIn = await app.eval('main', "window.norvu.auth.useToken('nrv_reminders_e2e').then(() => true)");
    assert.equal(signIn.ok, true, JSON.stringify(signIn));
  });
  after(async () => {
    await app?.stop();
    await standin?.reset();
    notifications?.stop();
  });

  test('a meeting starting in 30 s gives one notification, and its click opens the meeting', async () => {
    const [shown] = await until(() => notifications.shown.length > 0 && notifications.shown, 'the reminder', 40_000);
    assert.equal(shown.summary, meeting.title);
    assert.equal(shown.body, BODY);
    assert.ok(shown.actions.includes('default'), `no default action: ${JSON.stringify(shown.actions)}`);

    // Two more checks of the reminders (every 15 s) announce nothing again.
    await sleep(32_000);
    assert.equal(notifications.shown.length, 1, JSON.stringify(notifications.shown));

    notifications.click(shown.id);
    const page = await until(
      async () => {
        const r = await app.eval('main', 'JSON.stringify(window.norvu.navigation.page)');
        return r.ok && r.value.includes('"meeting"') && JSON.parse(r.value);
      },
      'the meeting page',
      10_000,
    );
    assert.equal(page.meeting.kind, 'event');
    assert.equal(page.meeting.event.id, meeting.id);
    const visible = await app.eval('main', 'document.visibilityState');
    assert.equal(visible.value, 'visible');
  });
});
