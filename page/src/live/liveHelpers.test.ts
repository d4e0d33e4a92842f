import { describe, expect, it, vi } from 'vitest';
import { fakeClock, recordingHarness, T0, until } from './testing/liveHarness';

fakeClock();

const sentence = (n: number) => `Sentence number ${n} tells a little about the plan for the rollout.`;

describe('live notes', () => {
  it('are written only after more than 300 new characters of final text, each time', async () => {
    const h = await recordingHarness();
    h.prefs.set('respondToEverything', false);
    for (let n = 0; n < 4; n++) h.capture.say('them', 'final', sentence(n));
    await vi.advanceTimersByTimeAsync(90_000);
    expect(h.model.count('notes')).toBe(0);
    h.capture.say('them', 'final', sentence(4) + sentence(5));
    await vi.advanceTimersByTimeAsync(90_000);
    await until(() => h.controller.liveNotes !== '');
    expect([h.model.count('notes'), h.controller.liveNotes, h.controller.liveNotesUpdatedAt]).toEqual([
      1,
      '**Topics**\n- Pilot',
      T0 + 180_000,
    ]);
    await vi.advanceTimersByTimeAsync(90_000);
    expect(h.model.count('notes')).toBe(1);
  });
});

describe('nudges', () => {
  it('tells a long turn until the user stops talking, and a dismissed one never again', async () => {
    const h = await recordingHarness();
    h.capture.say('them', 'final', 'Tell us more.');
    const talk = (from: number, to: number) => {
      for (let s = from; s <= to; s += 5) {
        vi.setSystemTime(T0 + s * 1000);
        h.capture.say('you', 'volatile', `word ${s}`);
      }
    };
    talk(1, 96);
    await vi.advanceTimersByTimeAsync(4_000);
    expect(h.controller.nudge).toEqual({ kind: 'longTurn', seconds: 99 });
    await vi.advanceTimersByTimeAsync(8_000);
    expect(h.controller.nudge).toBeUndefined();

    talk(110, 240);
    await vi.advanceTimersByTimeAsync(4_000);
    expect(h.controller.nudge?.kind).toBe('longTurn');
    h.controller.dismissNudge();
    talk(245, 260);
    await vi.advanceTimersByTimeAsync(4_000);
    expect(h.controller.nudge).toBeUndefined();
  });

  it('answers an unanswered question on request', async () => {
    const h = await recordingHarness();
    h.prefs.set('respondToEverything', false);
    const question = 'How long does the rollout take for a team?';
    h.controller.nudge = { kind: 'unanswered', question };
    await h.controller.answerNudge();
    expect(h.controller.dismissedNudges).toEqual(new Set([`unanswered:${question.toLowerCase()}`]));
    expect(h.controller.shown.map((s) => s.prompt)).toEqual([question]);
  });
});

describe('bookmark', () => {
  it('marks 65 s into the call with the last line, on a line of its own below the notes', async () => {
    const h = await recordingHarness();
    h.controller.update({ notes: 'Agenda' });
    vi.setSystemTime(T0 + 50_000);
    h.capture.say('them', 'final', 'We sign in May.');
    h.capture.say('them', 'volatile', 'if legal agrees');
    vi.setSystemTime(T0 + 65_900);
    h.controller.bookmark();
    expect(h.controller.notes).toBe('Agenda\n- 01:05 Important: Them: We sign in May. if legal agrees\n');
    // What the user types next starts its own line, and so does a bookmark after it.
    h.controller.update({ notes: `${h.controller.notes}Sam wants SSO` });
    vi.setSystemTime(T0 + 70_000);
    h.controller.bookmark();
    expect(h.controller.notes.split('\n')).toEqual([
      'Agenda',
      '- 01:05 Important: Them: We sign in May. if legal agrees',
      'Sam wants SSO',
      '- 01:10 Important: Them: We sign in May. if legal agrees',
      '',
    ]);
    await h.controller.stop();
    h.controller.bookmark();
    expect(h.controller.notes).toBe('');
  });
});
