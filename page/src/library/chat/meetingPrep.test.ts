import { describe, expect, it } from 'vitest';
import type { CallSummary } from '../record';
import { prepPrompt, prepTarget, relatedCalls, timeMention } from './meetingPrep';
import { callWith, me, person, testCall, testEvent } from '../record/testing/calls';

const ZONE = 'Europe/Berlin';
const utc = (d: number, h: number, m = 0) => new Date(Date.UTC(2025, 2, d, h, m));
const now = utc(4, 8); // Tue 4 Mar 2025 09:00 in Berlin

const dana = person('Dana@Acme.example', 'Dana Kim');
const events = [
  testEvent('standup', { title: 'Daily standup', start: utc(4, 9), end: utc(4, 9, 15), attendees: [me()] }),
  testEvent('acme', { title: 'Acme pilot review', start: utc(4, 14), end: utc(4, 14, 30), attendees: [me(), dana] }),
  testEvent('late', {
    title: 'Globex intro',
    start: utc(4, 23),
    end: utc(4, 23, 30),
    attendees: [me(), person('jo@globex.example', 'Jo Park')],
  }),
  testEvent('over', { title: 'Old', start: utc(4, 6), end: utc(4, 7), attendees: [] }),
];

const summary = (overview: string): CallSummary => ({
  overview,
  keyPoints: [],
  decisions: [],
  actionItems: [],
  followUps: [],
  generatedAt: utc(1, 12),
});

describe('meeting preparation', () => {
  it.each([
    ['3pm', { hour: 15, minute: 0 }],
    ['at 15:00 sharp', { hour: 15, minute: 0 }],
    ['9:30 am', { hour: 9, minute: 30 }],
    ['12am', { hour: 0, minute: 0 }],
    ['12 pm', { hour: 12, minute: 0 }],
    ['the 2025 plan, then 4PM', { hour: 16, minute: 0 }],
    ['at 25:00 or 7:75 or 3 then 11:05', { hour: 11, minute: 5 }],
    ['3 amazing ideas', undefined],
    ['call 2', undefined],
  ])('timeMention(%j)', (text, time) => {
    expect(timeMention(text)).toEqual(time);
  });

  it.each([
    ['Prep me for the 3pm', 'acme'],
    ['Brief me on the 15:00', 'acme'],
    ['Get ready for the 12am one', 'late'],
    ['prep me for my meeting with Dana', 'acme'],
    ['Prepare me for Globex', 'late'],
    ['Can you brief me?', 'standup'],
    ['GET  READY for the pilot', 'acme'],
    // Whole words only: these never ask for a brief.
    ['Summarize briefly what Dana said', undefined],
    ['What came out of the debrief?', undefined],
    ['Is the plan prepaid?', undefined],
    ['When is the prepayment due?', undefined],
  ])('prepTarget(%j)', (question, id) => {
    expect(prepTarget(question, events, now, ZONE)?.id).toBe(id);
  });

  it('finds nothing to prepare for without upcoming events', () => {
    expect(prepTarget('Can you brief me?', [events[3] ?? testEvent('x')], now, ZONE)).toBeUndefined();
  });

  it('relates earlier calls with the same people, event or title, never a later one', () => {
    const acme = events[1] ?? testEvent('x');
    const calls = [
      callWith('by-email', [person('dana@acme.example')], { title: 'Kickoff', startedAt: utc(1, 9) }),
      callWith('by-name', [person('other@x.example', 'dana kim')], { title: 'Kickoff', startedAt: utc(2, 9) }),
      testCall('by-event', { title: 'Notes', startedAt: utc(3, 9), event: { ...acme, attendees: [] } }),
      testCall('by-title', { title: 'Pilot review prep', startedAt: utc(3, 10) }),
      testCall('unrelated', { title: 'Lunch', startedAt: utc(3, 11) }),
      callWith('after', [dana], { title: 'Acme pilot review', startedAt: utc(4, 14) }),
    ];
    expect(relatedCalls(acme, calls).map((call) => call.id)).toEqual(['by-email', 'by-event', 'by-name', 'by-title']);
    expect(relatedCalls(acme, calls, 2)).toHaveLength(2);
  });

  it('builds the brief from the meeting and its related calls within the budget', () => {
    const acme = events[1] ?? testEvent('x');
    const long = (id: string, fields = {}) =>
      callWith(id, [dana], {
        title: `Call ${id}`,
        startedAt: utc(1, 9),
        lines: Array.from({ length: 2_000 }, (_, i) => ({
          speaker: 'them' as const,
          text: `line ${i} ${'x'.repeat(40)}`,
          at: utc(1, 9),
        })),
        ...fields,
      });
    const { system, user } = prepPrompt(
      { ...acme, notes: 'Walk through\nthe results' },
      [long('plain'), long('noted', { summary: summary('Agreed on a pilot.') })],
      now,
      ZONE,
      '  Prep me for the 3pm ',
    );
    expect(system).toMatch(/^You are norvu, preparing the user/);
    expect(system).toContain('Now: Tue 4 Mar 2025 09:00 (Europe/Berlin)');
    expect(system).toContain(
      '## The meeting\n\n- Tue 4 Mar 2025 15:00–15:30 | Acme pilot review | with Dana Kim <Dana@Acme.example> | notes: Walk through the results\n\nInvite notes:\nWalk through the results\n',
    );
    expect(system).toContain(
      '[call:plain] Call plain · Sat 1 Mar 2025 10:00\nWith: Dana Kim <Dana@Acme.example>\nTranscript:\nTHEM: line 0',
    );
    const noted = system.slice(system.indexOf('[call:noted]'));
    expect(noted).toContain('Summary: Agreed on a pilot.');
    expect(noted.slice(noted.indexOf('Transcript:')).length).toBeLessThanOrEqual(2_000 + 20);
    expect(system.length).toBeLessThan(65_000);
    expect(user).toBe('Prep me for the 3pm\n\nMeeting: Acme pilot review, Tue 4 Mar 2025 15:00.');

    const first = prepPrompt(acme, [], now, ZONE, '');
    expect(first.system).toContain('## Earlier related calls, most related first\n\nNone found.');
    expect(first.user).toBe('Prep me for this meeting.\n\nMeeting: Acme pilot review, Tue 4 Mar 2025 15:00.');
  });
});
