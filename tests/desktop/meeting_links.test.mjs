// Join links of calendar events in the real program: an invitation whose link leads to this machine
// (by address or by one of its names) or a private network shows no join button and the opener
// refuses it, while a meeting service's link opens in the default browser and the sign-in road still
// opens this machine's server.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { hostname, tmpdir } from 'node:os';
import { join } from 'node:path';
import { pageScripts, startNorvu } from './lib/program.mjs';
import { connectStandin } from '../standin/client.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const PUBLIC = 'https://meet.google.com/abc-defg-hij';
const LOCAL = [
  'http://localhost:631/admin/?OP=add-printer',
  'http://127.0.0.1:8080/shutdown',
  'https://127.0.0.1:8443/admin',
  'https://192.168.1.1/',
  'https://[::1]:8080/',
  'https://ip6-localhost:631/admin/?OP=add-printer',
  'https://ip6-loopback:8443/',
];

/** A default web browser that writes down every address it is asked to open. */
function installBrowser(home) {
  const script = join(home, 'browser.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${join(home, 'opened.txt')}'\n`);
  chmodSync(script, 0o755);
  mkdirSync(join(home, 'data', 'applications'), { recursive: true });
  mkdirSync(join(home, 'config'), { recursive: true });
  writeFileSync(
    join(home, 'data', 'applications', 'norvu-test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Browser\nExec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`,
  );
  writeFileSync(
    join(home, 'config', 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=norvu-test-browser.desktop\nx-scheme-handler/https=norvu-test-browser.desktop\n',
  );
}

const event = (i, meetingURL) => {
  const start = new Date(Date.now() + (i + 1) * 3_600_000);
  return {
    id: `links-${i}`,
    title: `Invitation ${i}`,
    start: start.toISOString(),
    end: new Date(start.getTime() + 1_800_000).toISOString(),
    attendees: [{ email: 'sender@example.com', name: 'Sender' }],
    meetingURL,
  };
};

describe('join links of calendar events in the program', () => {
  let app;
  let standin;
  let home;
  const { page, until } = pageScripts(() => app);
  const events = [...LOCAL, PUBLIC].map((link, i) => event(i, link));
  const opened = () => {
    const file = join(home, 'opened.txt');
    return existsSync(file) ? readFileSync(file, 'utf8').trim().split('\n') : [];
  };

  before(async () => {
    home = mkdtempSync(join(tmpdir(), 'norvu-e2e-links-'));
    installBrowser(home);
    standin = await connectStandin();
    await standin.config({ calendar: { connected: true, events } });
    app = await startNorvu({ home, env: { NORVU_SERVER_URL: standin.httpUrl } });
    await page("window.norvu.auth.useToken('nrv_links_e2e').then(() => true)");
    await until(`window.norvu.calendar.events.length === ${events.length}`, 'the calendar');
  });
  after(async () => {
    await app?.stop();
    await standin?.reset();
    if (home) rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  /** Opens the event's meeting page; answers the texts of its join buttons. */
  const joinButtons = async (i) => {
    await page(`(() => {
      const event = window.norvu.calendar.events.find((e) => e.id === 'links-${i}');
      window.norvu.navigation.open({ kind: 'meeting', meeting: { kind: 'event', event } });
      return true;
    })()`);
    await until(`document.body.textContent.includes('Invitation ${i}')`, `the meeting page of ${events[i].meetingURL}`);
    return page(`[...document.querySelectorAll('button')].map((b) => b.textContent).filter((t) => t.startsWith('Join'))`);
  };

  test('a link to this machine or a private network shows no join button, and the opener refuses it', async () => {
    for (const [i, link] of LOCAL.entries()) {
      assert.deepEqual(await joinButtons(i), [], link);
      const answer = await app.call('main', 'plugin:opener|open_url', { url: link, calendarLink: true });
      assert.equal(answer.ok, false, link);
      assert.equal(answer.error, `Not allowed to open ${link}`);
    }
    // The page cannot know this machine's name, but the opener does.
    const own = `https://${hostname()}:8443/`;
    const answer = await app.call('main', 'plugin:opener|open_url', { url: own, calendarLink: true });
    assert.deepEqual([answer.ok, answer.error], [false, `Not allowed to open ${own}`]);
  });

  test("a meeting service's link opens in the browser; the sign-in road still opens this machine", async () => {
    assert.deepEqual(await joinButtons(LOCAL.length), ['Join Google Meet']);
    await page(`([...document.querySelectorAll('button')].find((b) => b.textContent === 'Join Google Meet').click(), true)`);
    const signIn = `${standin.httpUrl}/desktop/auth?state=e2e&platform=linux`;
    const answer = await app.call('main', 'plugin:opener|open_url', { url: signIn });
    assert.equal(answer.ok, true, answer.error);
    for (let i = 0; i < 100 && opened().length < 2; i++) await sleep(50);
    assert.deepEqual(opened().sort(), [PUBLIC, signIn].sort());
  });
});
