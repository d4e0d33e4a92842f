// Desktop integration of the real program under a private Xvfb and session bus: global shortcuts sent with
// XTest, deep links and second starts, the side panel's placement and pill on a known screen, the tray
// menu exported over the bus, and Quit from the tray.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startNorvu, runNorvu, privateEnv, xGeometry, xWindows } from './lib/program.mjs';
import { clickTray, trayLayout, trayQuiet } from './lib/tray.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const run = (cmd, args) => execFileSync(cmd, args, { encoding: 'utf8' });

async function waitFor(check, what, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

/** Position and size of one of our windows, as the X server has it. */
async function geometry(app, role) {
  const window = await waitFor(async () => (await xWindows(app.child.pid)).find((w) => w.role === role), role);
  return xGeometry(window.id);
}

async function geometryBecomes(app, role, expected) {
  let last;
  await waitFor(async () => {
    last = await geometry(app, role);
    return Object.entries(expected).every(([k, v]) => last[k] === v);
  }, `${role} at ${JSON.stringify(expected)}`).catch(() => assert.deepEqual(last, { ...last, ...expected }));
}

const count = (app, name) => app.events.filter((e) => e.event === name).length;

describe('desktop integration', () => {
  let app;
  before(async () => {
    app = await startNorvu({ args: ['--background'] });
  });
  after(async () => app?.stop());

  test('a global shortcut pressed and held gives exactly one "shortcut" event', async () => {
    const since = app.events.length;
    run('xdotool', ['keydown', 'ctrl+space']);
    await sleep(1200); // well past the X server's auto-repeat delay
    run('xdotool', ['keyup', 'ctrl+space']);
    await app.waitEvent('shortcut', () => true, 5000, since);
    await sleep(300);
    const shortcuts = app.events.slice(since).filter((e) => e.event === 'shortcut');
    assert.deepEqual(shortcuts.map((e) => [e.target, e.payload]), [['*', 'suggest']]);

    run('xdotool', ['key', 'ctrl+shift+l', 'ctrl+alt+b', 'ctrl+shift+backslash']);
    await waitFor(() => app.events.slice(since).filter((e) => e.event === 'shortcut').length >= 4, 'three more');
    assert.deepEqual(
      app.events.slice(since).filter((e) => e.event === 'shortcut').map((e) => e.payload),
      ['suggest', 'toggleRecording', 'bookmark', 'togglePanel'],
    );
  });

  test('the tray menu is exported over the session bus and follows update_tray', async () => {
    // The page sends its own menu at start (calendar items first); the program's items follow them.
    await trayQuiet();
    const initial = trayLayout();
    const labels0 = initial.map((i) => (i.separator ? '---' : i.label));
    assert.deepEqual(
      labels0.slice(labels0.indexOf('Open norvu')),
      ['Open norvu', 'New Note', 'Start Recording', 'Show or Hide Side Panel', 'Settings', 'Check for Updates\u2026',
        'norvu v0.1.17', '---', 'Quit'],
    );
    assert.equal(initial.find((i) => i.label === 'norvu v0.1.17').enabled, false);

    const title = 'Quarterly planning with the whole product and design group';
    const updated = await app.call('main', 'update_tray', {
      menu: {
        tooltip: 'norvu \u2014 recording',
        recording: true,
        sections: [{ header: 'Today', events: [{ title, detail: '15:00', id: 'cal-1' }] }],
        calendarConnected: false,
        version: '0.1.17',
        panelVisible: false,
      },
    });
    assert.equal(updated.ok, true, updated.error);
    const labels = trayLayout().map((i) => (i.separator ? '---' : i.label));
    assert.deepEqual(labels.slice(0, 6), [
      'Today', `${title.slice(0, 43)}\u2026\t15:00`, '---', 'Connect calendar\u2026', '---', 'Open norvu',
    ]);
    assert.ok(labels.includes('Stop Recording'));

    const bad = await app.call('main', 'update_tray', { menu: { tooltip: 'x', recording: false, sections: [], calendarConnected: true } });
    assert.equal(bad.ok, false);
    assert.equal(bad.error, 'invalid args `menu` for command `update_tray`: missing field `version`');
    assert.deepEqual(trayLayout().map((i) => (i.separator ? '---' : i.label)), labels, 'kept the earlier menu');
  });

  test('a tray action reaches the page and brings main forward', async () => {
    assert.equal((await geometry(app, 'main')).mapped, false, 'started in the background');
    const since = app.events.length;
    clickTray('New Note');
    const action = await app.waitEvent('tray-action', () => true, 5000, since);
    assert.deepEqual(action.payload, { kind: 'newNote' });
    await waitFor(async () => (await geometry(app, 'main')).mapped, 'main shown');
    // The page rebuilds the menu as its stores change (the main window just came up): the menu is put back
    // just before each click, and again when the page's own menu replaced it first.
    const menu = { tooltip: 'norvu', recording: false, calendarConnected: true, version: '0.1.17', panelVisible: false,
      sections: [{ header: 'Today', events: [{ title: 'Stand-up', detail: '15:00', id: 'cal-1' }] }] };
    const clickInMenu = async (label) => {
      for (let attempt = 0; ; attempt++) {
        assert.equal((await app.call('main', 'update_tray', { menu })).ok, true);
        try {
          clickTray(label);
          return;
        } catch (error) {
          if (attempt >= 20) throw error;
        }
        await sleep(100);
      }
    };
    await clickInMenu('Today');
    await sleep(300);
    assert.equal(app.events.slice(since).filter((e) => e.event === 'tray-action').length, 1, 'a header is no action');
    // A calendar event's action names the event after its kind.
    await clickInMenu('Stand-up\t15:00');
    const opened = await app.waitEvent('tray-action', (p) => p.kind === 'openEvent', 5000, since);
    assert.deepEqual(Object.keys(opened.payload), ['kind', 'id']);
    assert.equal(opened.payload.id, 'cal-1');
  });

  test('the first show_panel places the panel at the screen\'s right edge; the pill sits beside it', async () => {
    // The test screen is 1280 x 800 at scale 1: margin 16, panel 380 x 760.
    assert.equal((await app.call('main', 'show_panel')).ok, true);
    await geometryBecomes(app, 'panel', { mapped: true, x: 1280 - 380 - 16, y: 20, width: 380, height: 760 });
    assert.equal((await app.call('main', 'panel_visible')).value, true);

    await app.call('panel', 'set_panel_pill', { pill: true });
    await geometryBecomes(app, 'panel', { x: 1280 - 72, y: 400 - 75, width: 64, height: 150 });
    await app.call('panel', 'set_panel_pill', { pill: false });
    await geometryBecomes(app, 'panel', { x: 884, y: 20, width: 380, height: 760 });

    const panel = (await xWindows(app.child.pid)).find((w) => w.role === 'panel');
    run('xdotool', ['windowmove', panel.id, '100', '50']);
    await geometryBecomes(app, 'panel', { x: 100, y: 50 });
    await app.call('main', 'hide_panel');
    await geometryBecomes(app, 'panel', { mapped: false });
    assert.equal((await app.call('main', 'panel_visible')).value, false);
    await app.call('main', 'show_panel');
    await geometryBecomes(app, 'panel', { mapped: true, x: 100, y: 50 }); // placed once only

    const frosted = await app.call('interview', 'set_panel_frosted', { frosted: true });
    assert.equal(frosted.error, 'This window cannot change the panel background');
    assert.equal((await app.call('panel', 'set_panel_frosted', { frosted: true })).ok, true);
  });

  test('the scheme handler entry is written at start', () => {
    const entry = join(app.home, 'data', 'applications', 'com.getnorvu.norvu.desktop');
    assert.ok(existsSync(entry));
    const text = readFileSync(entry, 'utf8');
    assert.match(text, /^MimeType=x-scheme-handler\/norvu;$/m);
    assert.match(text, /^Exec=".*norvu" %u$/m);
  });

  test('start at log-in writes and removes the autostart entry with "--background"', async () => {
    const entry = join(app.home, 'config', 'autostart', 'com.getnorvu.norvu.desktop');
    assert.equal((await app.call('main', 'plugin:autostart|enable')).ok, true);
    assert.match(readFileSync(entry, 'utf8'), /^Exec=".*norvu" --background$/m);
    assert.equal((await app.call('panel', 'plugin:autostart|is_enabled')).value, true);
    assert.equal((await app.call('main', 'plugin:autostart|disable')).ok, true);
    assert.equal(existsSync(entry), false);
    assert.equal((await app.call('main', 'plugin:autostart|is_enabled')).value, false);
  });
});

describe('deep links and second starts', () => {
  const link = 'norvu://auth?token=tok_123&state=st_456';

  test('a second start with a link exits 0; the first copy sends "deep-link" and shows main', async () => {
    const app = await startNorvu({ args: ['--background'] });
    try {
      await app.eval('main', "(window.__links = [], window.__NORVU__.listen('deep-link', (u) => window.__links.push(u)), true)");
      const second = await runNorvu({ args: [link], env: privateEnv(app.home) });
      assert.equal(second.code, 0);
      const event = await app.waitEvent('deep-link');
      assert.equal(event.payload, link);
      await waitFor(async () => (await geometry(app, 'main')).mapped, 'main shown');
      await waitFor(async () => (await app.eval('main', 'window.__links')).value?.length === 1, 'page heard it');
      assert.deepEqual((await app.eval('main', 'window.__links')).value, [link]);

      const other = await runNorvu({ args: ['https://example.com/'], env: privateEnv(app.home) });
      assert.equal(other.code, 0);
      await sleep(500);
      assert.equal(count(app, 'deep-link'), 1, 'another scheme is no deep link');
    } finally {
      await app.stop();
    }
  });

  test('a launch link waits until the main page listens, and is sent once', async () => {
    const app = await startNorvu({ args: [link] });
    try {
      await sleep(3000); // past the moment a fixed delay would have sent it into the void
      await app.eval('main', "window.__NORVU__.listen('deep-link', () => {}), true");
      const event = await app.waitEvent('deep-link');
      assert.equal(event.payload, link);
      await sleep(500);
      assert.equal(count(app, 'deep-link'), 1);
    } finally {
      await app.stop();
    }
  });
});

describe('Quit from the tray', () => {
  // Waiting on a listening page is covered natively; here the real page decides, and with nothing
  // recording it ends the program through quit_app.
  test('a live page that listens decides itself and ends the program through quit_app', async () => {
    const app = await startNorvu();
    try {
      await app.eval('main', "window.__NORVU__.listen('quit-requested', () => { window.__quitAsked = true; }), true");
      clickTray('Quit');
      await app.waitEvent('quit-requested');
      const { code } = await Promise.race([app.exited, sleep(10000).then(() => ({ code: 'still running' }))]);
      assert.equal(code, 0);
    } finally {
      await app.stop();
    }
  });

  test('a page that hangs cannot keep the program alive', async () => {
    const app = await startNorvu();
    await app.eval('main', "window.__NORVU__.listen('quit-requested', () => {}), true");
    // The shared web process spins; nothing the pages do answers any more.
    app.eval('main', 'new Promise(() => setTimeout(() => { const end = Date.now() + 60000; while (Date.now() < end); }, 10))');
    await sleep(200);
    const started = Date.now();
    clickTray('Quit');
    const { code } = await Promise.race([app.exited, sleep(20000).then(() => ({ code: 'still running' }))]);
    assert.equal(code, 0);
    assert.ok(Date.now() - started < 15000);
    await app.stop();
  });
});
