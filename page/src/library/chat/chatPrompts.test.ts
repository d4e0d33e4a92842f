import { describe, expect, it } from 'vitest';
import type { CallRecord } from '../record';
import {
  callIndex,
  callIndexLine,
  callsChatContext,
  dateTimeText,
  eventLine,
  oneLine,
  scheduleText,
  withHistory,
} from './chatPrompts';
import { callWith, me, person, testCall, testEvent } from '../record/testing/calls';

const ZONE = 'Europe/Berlin';
const utc = (d: number, h: number, m = 0) => new Date(Date.UTC(2025, 2, d, h, m));
const now = utc(4, 14); // Tue 4 Mar 2025 15:00 in Berlin

describe('shared prompt pieces', () => {
  it('writes times in the given zone, and text on one line', () => {
    expect(dateTimeText(utc(4, 15, 5), ZONE)).toBe('Tue 4 Mar 2025 16:05');
    expect(dateTimeText(utc(4, 15, 5), 'America/Los_Angeles')).toBe('Tue 4 Mar 2025 07:05');
    expect(dateTimeText(utc(1, 23, 30), ZONE)).toBe('Sun 2 Mar 2025 00:30');
    expect(oneLine('  a \n\n b  \r\n c', 80)).toBe('a b c');
    expect(oneLine('abcdef', 4)).toBe('abc…');
    expect(oneLine('😀😀😀😀', 3)).toBe('😀😀…');
  });

  it.each([
    [
      'a plain event',
      testEvent('e1', { title: 'Sync', start: utc(4, 15), end: utc(4, 15, 30) }),
      '- Tue 4 Mar 2025 16:00–16:30 | Sync',
    ],
    [
      'an event under way with people, a place and notes',
      testEvent('e2', {
        title: 'Pilot review',
        start: utc(4, 13, 45),
        end: utc(4, 14, 30),
        attendees: [
          me(),
          person('dana@acme.example', 'Dana Kim'),
          person(undefined, 'Sam'),
          person('x@y.example'),
          person(undefined),
        ],
        location: 'Room 4\nsecond floor',
        notes: 'Bring\nthe numbers',
      }),
      '- Tue 4 Mar 2025 14:45–15:30 | Pilot review | in progress | with Dana Kim <dana@acme.example>, Sam, x@y.example, Unknown | Room 4 second floor | notes: Bring the numbers',
    ],
  ])('eventLine: %s', (_name, event, line) => {
    expect(eventLine(event, now, ZONE)).toBe(line);
  });

  it('lists only the events of the next 7 days that have not ended, earliest first', () => {
    const events = [
      testEvent('late', { title: 'Late', start: utc(12, 9), end: utc(12, 10) }),
      testEvent('b', { title: 'B', start: utc(5, 9), end: utc(5, 10) }),
      testEvent('over', { title: 'Over', start: utc(4, 9), end: utc(4, 10) }),
      testEvent('a', { title: 'A', start: utc(4, 16), end: utc(4, 17) }),
    ];
    expect(
      scheduleText(events, now, ZONE)
        .split('\n')
        .map((line) => line.split(' | ')[1]),
    ).toEqual(['A', 'B']);
    expect(scheduleText([], now, ZONE)).toBe('Nothing scheduled.');
  });

  it.each([
    ['no history', [], 'Q?'],
    ['only blank and error-free turns', [{ role: 'user' as const, text: '  ' }], 'Q?'],
    [
      'two turns',
      [
        { role: 'user' as const, text: 'What did Dana say?' },
        { role: 'assistant' as const, text: 'She wants a pilot.' },
      ],
      'Earlier in this conversation:\n\nUser: What did Dana say?\n\nnorvu: She wants a pilot.\n\nNow answer this:\n\nQ?',
    ],
  ])('withHistory: %s', (_name, history, text) => {
    expect(withHistory('Q?', history)).toBe(text);
  });

  it('keeps the last 10 earlier messages, each cut to 1,500 code points', () => {
    const history = Array.from({ length: 12 }, (_, i) => ({ role: 'user' as const, text: `turn ${i}` }));
    history[11] = { role: 'user', text: `${'é'.repeat(1_499)}😀😀` };
    const text = withHistory('Q?', history);
    expect(text).not.toContain('turn 1\n');
    expect(text).toContain('User: turn 2\n');
    expect(text).toContain(`User: ${'é'.repeat(1_499)}😀 [...]\n`);
  });

  it.each<[string, CallRecord, string]>([
    ['a bare call', testCall('c1', { title: 'Hello', startedAt: utc(3, 9) }), '- c1 | Mon 3 Mar 2025 10:00 | Hello'],
    [
      'a call with its length, people and overview',
      callWith(
        'c2',
        ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'].map((n) =>
          person(`${n}@x.example`, n === 'b' ? undefined : n.toUpperCase()),
        ),
        {
          title: 'Review',
          startedAt: utc(3, 9),
          endedAt: utc(3, 9, 31),
          brief: 'ignored when there is an overview',
          summary: {
            overview: 'Went\nwell.',
            keyPoints: [],
            decisions: [],
            actionItems: [],
            followUps: [],
            generatedAt: utc(3, 10),
          },
        },
      ),
      '- c2 | Mon 3 Mar 2025 10:00 | 31 min | Review | with A, b@x.example, C, D, E, F +2 | Went well.',
    ],
    [
      'a call with only a brief, under half a minute',
      testCall('c3', {
        title: 'T',
        startedAt: utc(3, 9),
        endedAt: new Date(utc(3, 9).getTime() + 20_000),
        brief: 'Book a pilot',
      }),
      '- c3 | Mon 3 Mar 2025 10:00 | T | Intent: Book a pilot',
    ],
  ])('callIndexLine: %s', (_name, call, line) => {
    expect(callIndexLine(call, ZONE)).toBe(line);
  });

  it('lists the newest calls within 300 lines and 90,000 code points', () => {
    const calls = Array.from({ length: 320 }, (_, i) =>
      testCall(`c${i}`, { startedAt: new Date(Date.UTC(2025, 0, 1) + i * 3_600_000) }),
    );
    const index = callIndex(calls, ZONE);
    expect(index.listed).toBe(300);
    expect(index.lines[0]).toMatch(/^- c319 \|/);
    const long = calls.slice(0, 40).map((call) => ({ ...call, title: 'x'.repeat(5_000) }));
    const cut = callIndex(long, ZONE);
    expect(cut.lines.join('\n').length).toBeLessThanOrEqual(90_000);
    expect(cut.listed).toBe(17);
    const system = callsChatContext({ calls: long, events: [], excerpts: [], now, zone: ZONE });
    expect(system).toContain(`## Call index, newest first (${cut.listed} of 40 calls)`);
    expect(system).toContain('Now: Tue 4 Mar 2025 15:00 (Europe/Berlin)');
    expect(system).toContain('## Schedule, next 7 days\n\nNothing scheduled.\n');
    expect(system.endsWith('## Excerpts that match the question\n\nNone matched.')).toBe(true);
    expect(callsChatContext({ calls: [], events: [], excerpts: [], now, zone: ZONE })).toContain(
      '(0 of 0 calls)\n\nNo calls recorded yet.',
    );
  });
});
