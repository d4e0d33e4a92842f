// What the live-call tests share: the saved sign-in, the model's scripted replies and waiting on the page.
import assert from 'node:assert/strict';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The keyring attributes of the saved sign-in token. */
export const tokenAttributes = ['service', 'com.getnorvu.norvu', 'user', 'app-token'];

/** An event stream of one model reply, as the proxy sends it. */
export const reply = (text) => ({
  events: [{ candidates: [{ content: { parts: [{ text }] } }] }],
});

/** The evidence selection that lets a grounded answer quote the question itself. */
export const selectionOf = (question) =>
  JSON.stringify({
    subject: 'the pilot',
    question,
    answerability: 'supported',
    facts: [{ source: 'conversation', quote: question }],
    unknown: '',
    tone: 'neutral',
  });

/** Polls `check` every 100 ms until it gives a truthy value, which it answers. */
export async function until(check, what, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

/**
 * An expression over the main page's live-call controller `c` (null before it exists), in the program
 * `getApp()` answers at each call; a script error fails the test.
 */
export function liveCallScript(getApp) {
  return async (expression) => {
    const r = await getApp().eval('main', `(() => { const c = window.norvu && window.norvu.liveCall; return c ? ${expression} : null; })()`);
    assert.equal(r.ok, true, r.error);
    return r.value;
  };
}
