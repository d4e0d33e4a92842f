import { describe, expect, it } from 'vitest';
import type { CallRecord, CallSummary } from './callRecord';
import { callDigest, callDuration, talkShare, transcriptText } from './callViews';
import { newCall } from './newCall';

const start = new Date('2025-03-05T14:00:00Z');
const line = (speaker: 'you' | 'them', text: string) => ({ speaker, text, at: start });
const call = (fields: Partial<CallRecord> = {}): CallRecord => ({
  ...newCall({ title: 'T', startedAt: start }),
  ...fields,
});

describe('callDuration', () => {
  it.each([
    [undefined, 0],
    [new Date('2025-03-05T14:42:30Z'), 2550],
    [new Date('2025-03-05T13:00:00Z'), 0],
  ])('ended %s → %s s', (endedAt, seconds) => {
    expect(callDuration(call(endedAt ? { endedAt } : {}))).toBe(seconds);
  });
});

describe('talkShare', () => {
  it('counts words, not lines or characters', () => {
    const record = call({ lines: [line('you', 'one  two\nthree'), line('them', 'x'), line('you', '   ')] });
    expect(talkShare(record)).toEqual({ you: 0.75, them: 0.25 });
  });

  it('is zero for both without words', () => {
    expect(talkShare(call({ lines: [line('them', ' ')] }))).toEqual({ you: 0, them: 0 });
  });
});

describe('transcriptText', () => {
  const record = call({ lines: [line('you', 'Hi 🎉'), line('them', 'Hello there')] });

  it.each([
    [undefined, 'YOU: Hi 🎉\nTHEM: Hello there\n'],
    [28, 'YOU: Hi 🎉\nTHEM: Hello there\n'], // the emoji counts once
    [27, 'YOU: Hi 🎉\n'],
    [10, 'YOU: Hi 🎉\n'],
    [9, ''],
  ])('limit %s', (limit, text) => {
    expect(transcriptText(record, limit)).toBe(text);
  });
});

describe('callDigest', () => {
  const summary: CallSummary = {
    overview: '',
    keyPoints: ['K'],
    decisions: [],
    actionItems: [
      { id: '1', text: 'Send', owner: 'me', due: 'Fri', done: true },
      { id: '2', text: 'Call', done: false },
    ],
    followUps: ['F'],
    followUpEmail: 'not part of it',
    generatedAt: start,
  };
  const event = {
    id: 'e',
    title: 'E',
    start,
    end: start,
    attendees: [
      { name: 'Dana', email: 'd@x.com', isMe: false },
      { email: 'e@x.com', isMe: false },
      { isMe: false },
      { name: 'Me', isMe: true },
    ],
  };

  it('lists who, why, the summary and the trimmed notes', () => {
    expect(callDigest(call({ event, brief: 'Renewal', summary, notes: '  my note \n' }))).toBe(
      [
        'With: Dana <d@x.com>, e@x.com, Unknown',
        'Intent: Renewal',
        'Summary: ',
        'Key points:',
        '- K',
        'Action items:',
        '- [x] Send (owner: me) (due Fri)',
        '- [ ] Call',
        'Follow-ups:',
        '- F',
        'My notes:',
        'my note',
      ].join('\n'),
    );
  });

  it('is empty for a bare call and skips a user-only event', () => {
    expect(callDigest(call({ event: { ...event, attendees: [{ isMe: true }] }, notes: ' ' }))).toBe('');
  });
});
