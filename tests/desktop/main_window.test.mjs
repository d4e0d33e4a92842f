// The main window as a new user meets it in the real program: a fresh data folder, no sign-in, the test
// sound server's microphone. The page is read and driven through the control channel's page scripts.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createWriteStream } from 'node:fs';
import { keepPicture, pageScripts, startNorvu } from './lib/program.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Plays a tone into the microphone (the sound server's pipe source) until `stop()`. */
function speakUntilStopped() {
  const pipe = createWriteStream(process.env.NORVU_PULSE_PIPE);
  let running = true;
  const done = (async () => {
    for (let piece = 0; running; piece++) {
      const samples = Buffer.alloc(3200);
      for (let i = 0; i < 1600; i++) {
        samples.writeInt16LE(Math.round(12000 * Math.sin((2 * Math.PI * 440 * (piece * 1600 + i)) / 16000)), i * 2);
      }
      pipe.write(samples);
      await sleep(100);
    }
    await new Promise((r) => pipe.end(r));
  })();
  return async () => {
    running = false;
    await done;
  };
}


const setup = `document.querySelector('[role="dialog"][aria-label="Set up norvu"]')`;

describe('the main window for a new user', () => {
  let app;
  const { page, until } = pageScripts(() => app);
  const click = (label) =>
    page(`(() => {
      const button = [...${setup}.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(label)});
      if (!button) return false;
      button.click();
      return true;
    })()`);
  const step = () => page(`${setup}?.querySelector('.onboarding__count')?.textContent ?? null`);

  before(async () => {
    // Software rendering straight into the X window, so that a picture of it shows what the page drew
    // (with compositing under Xvfb the window's X contents lag behind the page).
    app = await startNorvu({ env: { WEBKIT_DISABLE_COMPOSITING_MODE: '1' } });
  });
  after(async () => app?.stop());

  test('shows soundcheck step 1, not the placeholder page', async () => {
    await until(`${setup} !== null`, 'the soundcheck');
    assert.equal(await step(), 'soundcheck 1/11');
    assert.equal(await page(`${setup}.querySelector('h1').textContent`), 'Know what to say, live.');
    assert.equal(await page(`document.activeElement === ${setup}.querySelector('h1')`), true);
    assert.equal(await page(`!!document.querySelector('.side-window-name')`), false);
    assert.equal(await page(`${setup}.textContent.includes('Continue with Google')`), true);
    await keepPicture(app, 'main-window-soundcheck-1');
  });

  test('the permissions step shows the microphone level the sound server hears', async () => {
    assert.equal(await click('Skip for now'), true);
    for (const expected of ['soundcheck 2/11', 'soundcheck 3/11', 'soundcheck 4/11']) {
      await until(`${setup}?.querySelector('.onboarding__count')?.textContent === ${JSON.stringify(expected)}`, expected);
      assert.equal(await click('Continue'), true);
    }
    await until(`${setup}?.querySelector('.onboarding__count')?.textContent === 'soundcheck 5/11'`, 'step 5');
    const stop = speakUntilStopped();
    try {
      const level = await until(
        `(() => {
          const meter = ${setup}.querySelector('[role="meter"][aria-label="Microphone level"]');
          const value = Number(meter?.getAttribute('aria-valuenow'));
          return value > 0 ? value : 0;
        })()`,
        'a microphone level above 0',
      );
      assert.ok(level > 0 && level <= 1, `level ${level}`);
      const path = await keepPicture(app, 'main-window-soundcheck-permissions');
      assert.ok(path.endsWith('.png'));
    } finally {
      await stop();
    }
    const systemLine = await page(
      `[...${setup}.querySelectorAll('.onboarding__source')][1].textContent`,
    );
    assert.match(systemLine, /System audio.*(Checking…|Ready\. Speak or play audio to check the level\.|Could not start: )/);
  });

  test('Settings shows that screen protection is unavailable', async () => {
    await page(`window.norvu.navigation.open({ kind: 'settings' })`);
    const text = await until(
      `(() => {
        const alerts = [...document.querySelectorAll('.main-window__content [role="alert"]')].map((a) => a.textContent);
        return alerts.find((t) => t === 'Screen protection is unavailable') ?? null;
      })()`,
      'the capture refusal in Settings',
    );
    assert.equal(text, 'Screen protection is unavailable');
    const capture = await page(
      `(() => { const s = document.querySelector('[role="switch"][aria-label="Hide from screen sharing"]'); return [s.getAttribute('aria-checked'), s.disabled]; })()`,
    );
    assert.deepEqual(capture, ['false', true]);
    assert.equal(await page(`window.norvu.prefs.prefs.hideFromCapture`), true, 'the preference is kept');
    assert.match(
      await page(`document.querySelector('.main-window__content').textContent`),
      /Calls are saved in .*\/Norvu\/calls/,
    );
  });
});
