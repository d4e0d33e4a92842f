// The interview window in the real program: it draws the main page's snapshot on a see-through window,
// lets clicks on its text fall through to the window below (not those on its buttons, nor any while Alt
// is held), copies the solution to the X clipboard from a real click, says "Visible" when X11 cannot
// hide it, and moves when its header is dragged. A picture of it is kept with the results.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { keepPicture, pageScripts, startNorvu, xGeometry, xWindows } from './lib/program.mjs';
import { connectStandin } from '../standin/client.mjs';
import { reply, tokenAttributes, until } from './lib/liveCall.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const FILE = ['def count_distinct(values):', '    return len(set(values))', '', 'assert count_distinct([1, 1, 2]) == 2'];
const GUIDE = [
  '@@LANGUAGE python',
  '@@SAYFIRST',
  "I'll put the values in a set and return its size.",
  '@@FILE solution.py',
  ...FILE,
  '@@END',
  '@@WALKTHROUGH',
  'A set keeps one copy of each value.',
].join('\n');

/** An X window that prints every button press it receives, standing in for the program below. */
function windowBelow(box) {
  const child = spawn('xev', ['-geometry', `${box.width}x${box.height}+${box.x}+${box.y}`, '-event', 'button'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  return { child, presses: () => output.split('ButtonPress event').length - 1 };
}

const xdotool = (...args) => execFileSync('xdotool', args.map(String));

describe('the interview window in the program', () => {
  let app;
  let standin;
  let interview;
  const main = pageScripts(() => app, 'main');
  const view = pageScripts(() => app, 'interview');

  /** The screen point at the middle of an element of the interview page. */
  const screenPoint = async (selector) => {
    const box = await view.page(
      `(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + Math.min(r.height / 2, 40) }; })()`,
    );
    const at = xGeometry(interview.id);
    return { x: Math.round(at.x + box.x), y: Math.round(at.y + box.y) };
  };
  // The click-through poller follows the pointer: it needs a moment over a place before the click.
  const clickAt = async (point) => {
    xdotool('mousemove', '--sync', point.x, point.y);
    await sleep(300);
    xdotool('click', '1');
  };
  const buttonNamed = (text) =>
    `[...document.querySelectorAll('[data-testid=interview] button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)})`;

  before(async () => {
    standin = await connectStandin();
    await standin.reset();
    execFileSync('secret-tool', ['store', '--label=norvu', ...tokenAttributes], { input: 'nrv_e2e_interview_window' });
    app = await startNorvu({
      args: ['--background'],
      // Drawn as users run it (composited): software rendering straight into this translucent window
      // leaves earlier frames under the new one in its picture when no compositor runs.
      env: { NORVU_SERVER_URL: standin.httpsUrl },
    });
  });
  after(async () => {
    await app?.stop();
    await standin?.reset();
    execFileSync('secret-tool', ['clear', ...tokenAttributes]);
  });

  test("shows the main page's snapshot on a see-through window", async () => {
    await main.until('!!window.norvu?.interview', 'the copilot built at load');
    // Interview mode is the main page's state: the window's own fresh stores would show the chat tab.
    await main.page('(window.norvu.interview.setActive(true), true)');
    assert.equal((await app.call('main', 'show_interview')).ok, true);
    await view.until(
      `[...document.querySelectorAll('[role=tab]')].map((t) => t.textContent).join('|') === 'Code & system design|Behavioral'`,
      'the tabs of the main page',
    );
    interview = (await xWindows(app.child.pid)).find((w) => w.role === 'interview');
    assert.equal(interview.mapped, true);
    assert.equal(xGeometry(interview.id).depth, 32, 'a window with an alpha channel');
    assert.equal(await view.page('getComputedStyle(document.body).backgroundColor'), 'rgba(0, 0, 0, 0)');
    assert.equal(await view.page(`getComputedStyle(document.documentElement).backgroundColor`), 'rgba(0, 0, 0, 0)');
  });

  test('a click on the answers falls through to the window below, one on a button does not, nor one with Alt held', async () => {
    const at = xGeometry(interview.id);
    const below = windowBelow(at);
    try {
      await until(() => {
        try {
          return execFileSync('xdotool', ['search', '--name', 'Event Tester'], { encoding: 'utf8' }).trim();
        } catch {
          return undefined;
        }
      }, 'the window below');
      xdotool('windowraise', interview.id);
      await view.page(
        `(window.__presses = 0, document.addEventListener('mousedown', () => window.__presses++, true), true)`,
      );
      const text = await screenPoint('.interview-turns');
      await clickAt(text);
      await until(() => below.presses() === 1, 'the click in the window below', 5000);
      assert.equal(await view.page('window.__presses'), 0);

      const screen = await screenPoint('.interview-footer .interview-toggle');
      await clickAt(screen);
      await view.until('window.__presses === 1', 'the button pressed in the window');
      await main.until('window.norvu.interview.useScreen === true', 'Screen on in the main page');
      assert.equal(below.presses(), 1);

      xdotool('keydown', 'alt');
      try {
        await clickAt(text);
        await view.until('window.__presses === 2', 'the Alt click taken by the window');
      } finally {
        xdotool('keyup', 'alt');
      }
      assert.equal(below.presses(), 1);
    } finally {
      below.child.kill();
    }
  });

  test('Copy puts the solution on the X clipboard from a real click', async () => {
    await standin.script('ai.generate', [reply(GUIDE)]);
    await main.until(`window.norvu.auth.token === 'nrv_e2e_interview_window'`, 'the saved sign-in');
    await main.page(
      `(() => { const c = window.norvu.interview; const id = c.tabs.find((t) => t.setup.kind === 'code').setup.id; c.select(id); void c.ask('Count the distinct values of a list.', id); return true; })()`,
    );
    await view.until(`!!${buttonNamed('Copy')} && !${buttonNamed('Copy')}.disabled`, 'the solution with Copy');
    const copy = await view.page(
      `(() => { const r = ${buttonNamed('Copy')}.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()`,
    );
    const at = xGeometry(interview.id);
    await clickAt({ x: Math.round(at.x + copy.x), y: Math.round(at.y + copy.y) });
    await view.until(`!!${buttonNamed('Copied')} || document.querySelector('[data-testid=interview]').textContent.includes("Couldn't copy")`, 'Copied');
    assert.equal(await view.page(`!!${buttonNamed('Copied')}`), true, 'the clipboard took the text');
    const clipboard = execFileSync('xclip', ['-o', '-selection', 'clipboard'], { encoding: 'utf8', timeout: 5000 });
    assert.equal(clipboard.trimEnd(), FILE.join('\n'));
  });

  test('"Visible" stays "Visible" when X11 cannot hide the window, with the reason as its title', async () => {
    await view.page(`(${buttonNamed('Visible')}.click(), true)`);
    await main.until('window.norvu.prefs.prefs.hideFromCapture === true', 'the preference asked for');
    await view.until(`${buttonNamed('Visible')}?.title === 'Screen protection is unavailable'`, 'the refusal');
    assert.equal(await view.page(`!!${buttonNamed('Hidden')}`), false);
    await keepPicture(app, 'interview-window', 'interview');
  });

  test('dragging the header moves the window', async () => {
    const start = xGeometry(interview.id);
    const brand = await screenPoint('.interview-header .interview-brand');
    xdotool('mousemove', '--sync', brand.x, brand.y, 'mousedown', '1');
    await sleep(200);
    for (let step = 1; step <= 5; step++) {
      xdotool('mousemove', '--sync', brand.x + step * 24, brand.y + step * 12);
      await sleep(50);
    }
    xdotool('mouseup', '1');
    await until(() => xGeometry(interview.id).x === start.x + 120, 'the window moved', 5000);
    const moved = xGeometry(interview.id);
    assert.deepEqual([moved.x - start.x, moved.y - start.y], [120, 60]);
    // A press that is over by the time native code is asked moves nothing.
    const refused = await app.call('interview', 'start_window_move', {});
    assert.equal(refused.ok, false);
  });
});
