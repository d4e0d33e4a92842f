// The library's pages in the real program: a call written into the data folder through the control
// channel shows on the home page, and notes typed on its call page land in its call.json on disk.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { keepPicture, pageScripts, startNorvu } from './lib/program.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const CALL_ID = '2026-12-10-090000-desktop-review';
const TITLE = 'Desktop review with Dana';
const NOTES = 'Dana wants the pilot plan by Friday.';

const call = {
  id: CALL_ID,
  title: TITLE,
  startedAt: '2026-12-10T09:00:00Z',
  endedAt: '2026-12-10T09:20:00Z',
  app: 'Zoom',
  brief: '',
  event: {
    id: 'evt-desktop',
    title: TITLE,
    start: '2026-12-10T09:00:00Z',
    end: '2026-12-10T09:30:00Z',
    attendees: [{ name: 'Dana Kim', email: 'dana@acme.example', isMe: false }],
  },
  lines: [{ speaker: 'them', text: 'How does the pilot work?', at: '2026-12-10T09:01:00Z' }],
  suggestions: [],
  notes: '',
};


describe('the library pages in the program', () => {
  let app;
  const { page, until } = pageScripts(() => app);

  before(async () => {
    app = await startNorvu({ env: { WEBKIT_DISABLE_COMPOSITING_MODE: '1' } });
    await until(`!!window.norvu?.library && !!window.norvu?.navigation`, 'the main page');
  });
  after(async () => app?.stop());

  test('a call written into the data folder shows on the home page', async () => {
    const written = await app.call('main', 'write_text', {
      path: `calls/${CALL_ID}/call.json`,
      text: JSON.stringify(call, null, 2),
    });
    assert.equal(written.ok, true, written.error);
    // The page starts again and finds the call as it finds saved calls. The first-use setup it decided
    // on an empty data folder is forgotten, so it decides again: with a call saved, none.
    await page(`(localStorage.removeItem('norvu.soundcheck'), location.reload(), true)`);
    await until(`document.readyState === 'complete' && !!window.norvu?.library?.calls?.length`, 'the call library');
    assert.equal(await page(`document.querySelector('[role="dialog"][aria-label="Set up norvu"]') === null`), true);
    const row = await until(
      `[...document.querySelectorAll('.recent__call')].map((b) => b.textContent).find((t) => t.includes(${JSON.stringify(TITLE)})) ?? ''`,
      'the call on the home page',
    );
    assert.match(row, /Dana Kim/);
    await keepPicture(app, 'library-home');
  });

  test('notes typed on its call page land in its call.json', async () => {
    const opened = await page(`(() => {
      const row = [...document.querySelectorAll('.recent__call')].find((b) => b.textContent.includes(${JSON.stringify(TITLE)}));
      row?.click();
      return !!row;
    })()`);
    assert.equal(opened, true);
    await until(`document.querySelector('textarea[aria-label="My notes"]') !== null`, 'the call page');
    assert.equal(await page(`document.querySelector('[aria-label="Title"]').value`), TITLE);
    // Typed as the page sees typing: focus, input events, then the field loses focus, which saves it.
    await page(`(() => {
      const box = document.querySelector('textarea[aria-label="My notes"]');
      box.focus();
      box.dispatchEvent(new FocusEvent('focusin', { bubbles: true }));
      const setValue = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
      setValue.call(box, ${JSON.stringify(NOTES)});
      box.dispatchEvent(new Event('input', { bubbles: true }));
      return true;
    })()`);
    await page(`(() => {
      const box = document.querySelector('textarea[aria-label="My notes"]');
      box.dispatchEvent(new FocusEvent('focusout', { bubbles: true }));
      box.blur();
      return true;
    })()`);
    const file = join(app.home, 'data', 'Norvu', 'calls', CALL_ID, 'call.json');
    const end = Date.now() + 10000;
    let saved;
    while (Date.now() < end) {
      saved = JSON.parse(readFileSync(file, 'utf8'));
      if (saved.notes === NOTES) break;
      await sleep(100);
    }
    assert.equal(saved.notes, NOTES);
    assert.equal(saved.title, TITLE);
    assert.equal(saved.event.attendees[0].name, 'Dana Kim');
    await keepPicture(app, 'library-call-page');
  });
});
