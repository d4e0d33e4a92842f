import { describe, expect, it } from 'vitest';
import { type CallLine, type CallRecord, newCall } from '../record';
import { micBarelyCaptured, notesPrompt, notesRequest, notesTranscript } from './notesPrompt';
import { pinTimeZone } from '../record/testing/pinTimeZone';
import { charCount } from '../../foundation/strings';

pinTimeZone('America/New_York');

const START = new Date(Date.UTC(2025, 2, 5, 19, 7)); // Wednesday 2:07 PM in New York

function line(speaker: CallLine['speaker'], text: string, second = 0): CallLine {
  return { speaker, text, at: new Date(START.getTime() + second * 1000) };
}

function call(fields: Partial<CallRecord>): CallRecord {
  return newCall({ id: 'c', title: 'Acme sync', startedAt: START, ...fields });
}

describe('notesTranscript', () => {
  // Each line is 100 code points (label, an emoji, letters, a line break) and 101 UTF-16 units.
  const lines = (count: number): CallLine[] =>
    Array.from({ length: count }, (_, i) =>
      i % 2 ? line('you', `😀${'a'.repeat(93)}`, i) : line('them', `😀${'a'.repeat(92)}`, i),
    );

  it('sends 150,000 code points whole', () => {
    const record = call({ lines: lines(1500) });
    const text = notesTranscript(record);
    expect(charCount(text)).toBe(150_000);
    expect(text).not.toContain('left out');
  });

  it('cuts 150,001 code points at line boundaries with the marker between the halves', () => {
    const record = call({ lines: lines(1500) });
    const last = record.lines[1499];
    if (last) last.text += 'b';
    const text = notesTranscript(record);
    const whole = record.lines.map((l) => `${l.speaker.toUpperCase()}: ${l.text}\n`);
    // 750 lines fill the head's 75,000; the tail's 749 lines with the longer last one reach 74,901.
    expect(text).toBe(
      `${whole.slice(0, 750).join('')}\n[… 100 characters from the middle of the call left out …]\n\n${whole.slice(751).join('')}`,
    );
  });

  it.each([
    ['a call that is one 200,000-code-point turn', [] as CallLine[], [] as CallLine[]],
    ['such a turn between short lines', lines(10), lines(7)],
  ])('keeps the start and the end of %s', (_name, before, after) => {
    const words = Array.from({ length: 40_000 }, (_, i) => (i % 5 === 0 ? '🎤ab' : 'word')).join(' ');
    const turn = line('them', words.slice(0, 200_000 - 6 - 1), 50);
    const record = call({ lines: [...before, turn, ...after] });
    const text = notesTranscript(record);
    const shortLines = (list: CallLine[]) => list.map((l) => `${l.speaker.toUpperCase()}: ${l.text}\n`).join('');
    expect(text.startsWith(`${shortLines(before)}THEM: 🎤ab word`)).toBe(true);
    expect(text.endsWith(`${turn.text.slice(-20)}\n${shortLines(after)}`)).toBe(true);

    const [head = '', rest = ''] = text.split('\n[… ');
    const [marker = '', tail = ''] = rest.split(' …]\n\n');
    const headPiece = head.slice(shortLines(before).length, -1);
    const tailPiece = tail.slice(0, tail.length - shortLines(after).length - 1);
    // Each end stays within its half, and its piece of the turn is cut between words.
    expect(charCount(head)).toBeLessThanOrEqual(75_000);
    expect(charCount(tail)).toBeLessThanOrEqual(75_000);
    expect(charCount(head)).toBeGreaterThan(74_000);
    expect(charCount(tail)).toBeGreaterThan(74_000);
    const said = `THEM: ${turn.text}`;
    expect(said.startsWith(headPiece) && said[headPiece.length] === ' ').toBe(true);
    expect(tailPiece.startsWith('THEM: ')).toBe(true);
    const end = tailPiece.slice('THEM: '.length);
    expect(said.endsWith(end) && said[said.length - end.length - 1] === ' ').toBe(true);
    // The marker counts exactly what the two pieces left out of the turn.
    const left = Number(/^(\d+) characters/.exec(marker)?.[1]);
    expect(left).toBe(charCount(said) - charCount(headPiece) - charCount(end));
  });

  it('says when nothing was transcribed', () => {
    expect(notesTranscript(call({}))).toBe('(nothing was transcribed)\n');
  });
});

describe('notesRequest', () => {
  it('writes the event, attendees, profile, language, brief, template, notes and talk time', () => {
    const record = call({
      endedAt: new Date(START.getTime() + 32 * 60_000 + 20_000),
      app: 'Zoom',
      persona: 'Account executive',
      brief: '  Close the pilot.  ',
      template: '1:1',
      notes: '\n- budget ok\n',
      event: {
        id: 'e',
        title: 'Acme weekly',
        start: START,
        end: START,
        attendees: [
          { name: 'Dana Kim', email: 'dana@acme.example', isMe: false },
          { name: 'Alex Rivera', email: 'alex@example.com', isMe: true },
          { email: 'sam@acme.example', isMe: false },
          { name: 'Jo', isMe: false },
          { isMe: false },
        ],
      },
      lines: [line('them', 'How much is it?'), line('you', 'It depends on the seats.')],
    });
    expect(notesRequest(record, 'Name: Alex', 'German')).toBe(
      [
        'Call date: Wednesday, March 5, 2025 at 2:07 PM (32 min)',
        'Calendar event: Acme weekly',
        'The user: Alex Rivera <alex@example.com>',
        'Attendees: Dana Kim <dana@acme.example>, sam@acme.example, Jo, Unknown',
        'App: Zoom',
        "The user's role on the call: Account executive",
        '',
        'About the user (from their profile):',
        'Name: Alex',
        '',
        'Notes language: write the title, overview, keyPoints, decisions, actionItems, followUps, and coaching in German, whatever language the call was in. Quotes from the transcript keep their original wording. The followUpEmail still goes in the language the attendees used.',
        '',
        'What the call was for:',
        'Close the pilot.',
        '',
        'Note template: 1:1. Write keyPoints as "Heading: point" using only these headings, in this order, skipping empty ones: Updates, Blockers, Decisions, Feedback, Priorities. Keep feedback in the giver\'s words. Separate what was decided from what was only discussed.',
        '',
        "The user's notes (most important):",
        '- budget ok',
        '',
        'Talk time by words: YOU 56%, THEM 44%',
        '',
        'Transcript:',
        'THEM: How much is it?',
        'YOU: It depends on the seats.',
        '',
      ].join('\n'),
    );
  });

  it('tells the model when the microphone was barely captured, instead of the talk time', () => {
    const them = Array.from({ length: 15 }, (_, i) =>
      line('them', 'We would need this rolled out to all forty branches.', i),
    );
    const record = call({ lines: [...them, line('you', 'Yes.')], template: 'Unknown template' });
    expect(micBarelyCaptured(record)).toBe(true);
    const text = notesRequest(record);
    expect(text.split('\nTranscript:\n')[0]).toBe(
      [
        'Call date: Wednesday, March 5, 2025 at 2:07 PM',
        'Title so far: Acme sync',
        '',
        "The user's notes (most important):",
        '(none)',
        '',
        "The user's microphone was barely captured, so the user's side of the call is missing from the transcript. The user did talk. Work out what they said only from how THEM responded, never put THEM's words in the user's mouth, say in the overview that the user's side wasn't captured, and return empty coaching lists.",
        '',
      ].join('\n'),
    );
  });

  it.each([
    ['14 THEM lines', 14, 'Yes.', false],
    ['the user at 5 % of the words', 15, 'one two three four five six seven eight', false],
    ['15 THEM lines and the user under 5 %', 15, 'one two three four five six seven', true],
  ])('micBarelyCaptured with %s is %s', (_name, count, said, barely) => {
    const them = Array.from({ length: count }, (_, i) => line('them', 'a b c d e f g h i j', i));
    // 15 × 10 = 150 words from them: 8 of 158 is 5.06 %, 7 of 157 is 4.46 %.
    expect(micBarelyCaptured(call({ lines: [...them, line('you', said)] }))).toBe(barely);
  });

  it('leaves out the talk time of a call without words', () => {
    expect(notesRequest(call({ notes: 'Called back later.' }))).not.toContain('Talk time');
  });
});

describe('notesPrompt', () => {
  it('opens with the role and asks for the JSON object with the coaching nested', () => {
    expect(notesPrompt.startsWith('You write the notes for a call the user just finished')).toBe(true);
    const format = notesPrompt.slice(notesPrompt.indexOf('{'), notesPrompt.indexOf('\n}\n') + 2);
    expect(Object.keys(JSON.parse(format) as object)).toEqual([
      'title',
      'overview',
      'keyPoints',
      'decisions',
      'actionItems',
      'followUps',
      'followUpEmail',
      'coaching',
    ]);
    expect(notesPrompt).toContain('Labels and keys in the reply format stay in English. The follow-up email goes');
  });
});
