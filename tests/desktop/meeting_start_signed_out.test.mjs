// Two meetings started one after the other while signed out, in the real program: the first one's
// private notes and brief never reach the second, and its draft stays with it.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { pageScripts, startNorvu } from './lib/program.mjs';
import { tokenAttributes } from './lib/liveCall.mjs';

const DRAFT = 'PRIVATE: Acme budget 40k';
const hour = 3_600_000;
const meeting = (id, title) =>
  `{ id: ${JSON.stringify(id)}, title: ${JSON.stringify(title)}, start: new Date(Date.now() + ${hour}), end: new Date(Date.now() + ${2 * hour}), attendees: [] }`;

describe('meetings started while signed out', () => {
  let app;
  const { page, until } = pageScripts(() => app);

  before(async () => {
    // No saved sign-in (clearing an absent one fails): every start ends "failed".
    try {
      execFileSync('secret-tool', ['clear', ...tokenAttributes], { stdio: 'ignore' });
    } catch {}
    app = await startNorvu({ args: ['--background'] });
    await until(`!!window.norvu?.navigation && window.norvu?.liveCall?.recovering !== undefined`, 'the main page');
    await until(`window.norvu.auth.loaded && window.norvu.auth.token === undefined`, 'signed out');
  });
  after(async () => app?.stop());

  test("the second meeting starts with none of the first one's notes or brief", async () => {
    const result = await page(`(async () => {
      const navigation = window.norvu.navigation;
      const live = window.norvu.liveCall;
      const a = { kind: 'event', event: ${meeting('evt-a', 'Acme budget review')} };
      const b = { kind: 'event', event: ${meeting('evt-b', 'Team lunch')} };
      navigation.setNotes(a, ${JSON.stringify(DRAFT)});
      await navigation.start(a);
      const first = live.status;
      // What the controller holds while the second meeting's start is under way.
      let during;
      const off = live.subscribe(() => {
        if (during === undefined && live.status.kind === 'preparing') {
          during = { event: live.event?.id ?? null, notes: live.notes, brief: live.brief };
        }
      });
      await navigation.start(b);
      off();
      const { event, notes, brief, app, templateName } = live;
      return {
        first,
        during: during ?? null,
        after: { event: event?.id ?? null, notes, brief, app: app ?? null, template: templateName ?? null },
        draftOfA: navigation.notes(a),
      };
    })()`);
    assert.deepEqual(result.first, { kind: 'failed', message: 'Sign in to norvu to start recording.' });
    assert.deepEqual(result.during, { event: 'evt-b', notes: '', brief: '' });
    assert.deepEqual(result.after, { event: null, notes: '', brief: '', app: null, template: null });
    assert.equal(result.draftOfA, DRAFT);
  });
});
