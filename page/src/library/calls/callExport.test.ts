import { describe, expect, it } from 'vitest';
import { callMarkdown } from './callMarkdown';
import { type CallRecord, newCall } from '../record';
import { parseCallFile } from './readCallFile';
import { serializeCall } from './serializeCall';
import { fixture } from './testing/fixture';
import { pinTimeZone } from '../record/testing/pinTimeZone';

pinTimeZone();

const at = (iso: string): Date => new Date(iso);

describe('golden files', () => {
  const record = (): CallRecord => parseCallFile(fixture('full-call.input.json'));

  it('call.json', () => {
    expect(serializeCall(record())).toBe(fixture('full-call.golden.json'));
  });

  it('transcript.md', () => {
    expect(callMarkdown(record())).toBe(fixture('full-call.golden.md'));
  });
});

describe('callMarkdown', () => {
  const bare = newCall({ title: 'Quick sync', startedAt: at('2025-03-05T06:30:00Z') });

  it('exports an empty call as title, date line and an empty transcript; no end counts 1 min', () => {
    expect(callMarkdown(bare)).toBe('# Quick sync\n\nMarch 5, 2025 at 12:00 PM · 1 min\n\n## Transcript\n\n');
  });

  it('writes no "With:" line when the only attendee is the user', () => {
    const event = {
      id: 'e',
      title: 'E',
      start: bare.startedAt,
      end: bare.startedAt,
      attendees: [{ name: 'Me', isMe: true }],
    };
    expect(callMarkdown({ ...bare, event })).not.toContain('With:');
  });

  it('leaves out an empty coaching and blank notes, keeps an empty overview', () => {
    const summary = {
      overview: '',
      keyPoints: [],
      decisions: [],
      actionItems: [],
      followUps: [],
      generatedAt: bare.startedAt,
      coaching: { wentWell: [], improve: [], missedQuestions: [], nextTime: [] },
    };
    expect(callMarkdown({ ...bare, notes: ' \n ', summary })).toBe(
      '# Quick sync\n\nMarch 5, 2025 at 12:00 PM · 1 min\n\n## Summary\n\n\n\n## Transcript\n\n',
    );
  });

  it('shows midnight as 12 AM and rounds the duration', () => {
    const late = { ...bare, startedAt: at('2025-03-04T18:30:00Z'), endedAt: at('2025-03-04T19:59:31Z') };
    expect(callMarkdown(late).split('\n')[2]).toBe('March 5, 2025 at 12:00 AM · 90 min');
  });
});
