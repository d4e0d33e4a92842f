import { describe, expect, it } from 'vitest';
import { type CallLine, type CallRecord, transcriptTail, transcriptText } from '../record';
import { chatStarters, type MeetingContext, meetingPrompt } from './meetingChat';
import { callWith, me, person, testCall, testEvent } from '../record/testing/calls';

const ZONE = 'Europe/Berlin';
const utc = (d: number, h: number, m = 0) => new Date(Date.UTC(2025, 2, d, h, m));
const now = utc(4, 14, 10);
const event = testEvent('acme', {
  title: 'Acme pilot review',
  start: utc(4, 14),
  end: utc(4, 14, 30),
  attendees: [me(), person('dana@acme.example', 'Dana Kim')],
  notes: 'Bring the numbers',
});

/** Numbered lines, so that a test can tell which end of a transcript was kept. */
function numberedLines(count: number, size: number): CallLine[] {
  return Array.from({ length: count }, (_, i) => ({
    speaker: i % 2 === 0 ? 'them' : 'you',
    text: `#${i} ${'w'.repeat(size)}`,
    at: utc(3, 9),
  }));
}

const section = (prompt: string, heading: string) => {
  const start = prompt.indexOf(`## ${heading}`);
  if (start < 0) return undefined;
  const end = prompt.indexOf('\n## ', start + 3);
  return prompt.slice(start, end < 0 ? undefined : end);
};

describe('the meeting chat prompt', () => {
  it('before a meeting: the meeting, the notes, earlier calls, and no transcript', () => {
    const related = [
      callWith('c1', [person('dana@acme.example', 'Dana Kim')], { title: 'Kickoff', startedAt: utc(1, 9) }),
    ];
    const prompt = meetingPrompt(
      { title: event.title, phase: 'before', event, notes: '  draft  ', related },
      now,
      ZONE,
    );
    expect(prompt).toMatch(/^You are norvu, the user's assistant for one meeting\. The meeting hasn't started\./);
    expect(section(prompt, 'The meeting')).toBe(
      '## The meeting\n\n- Tue 4 Mar 2025 15:00–15:30 | Acme pilot review | in progress | with Dana Kim <dana@acme.example> | notes: Bring the numbers\n\nInvite description:\nBring the numbers\n',
    );
    expect(section(prompt, "The user's notes")).toBe("## The user's notes\n\ndraft\n");
    expect(section(prompt, 'Transcript')).toBeUndefined();
    expect(section(prompt, 'Earlier calls with these people or on this topic')).toContain(
      '[call:c1] Kickoff · Sat 1 Mar 2025 10:00\nWith: Dana Kim <dana@acme.example>',
    );
  });

  it('live: a 50,000 code-point transcript is sent as "[...]" and its last 40,000', () => {
    const transcript = `${'a'.repeat(10_000)}${'é'.repeat(39_999)}Z`;
    const prompt = meetingPrompt({ title: 'New note', phase: 'live', notes: '', transcript }, now, ZONE);
    expect(prompt).toContain('The meeting is happening right now');
    expect(section(prompt, 'The meeting')).toBe('## The meeting\n\nNew note (no calendar event)\n');
    expect(section(prompt, "The user's notes")).toBe("## The user's notes\n\nNone yet.\n");
    expect(section(prompt, 'Transcript')).toBe(`## Transcript\n\n[...]\n${'é'.repeat(39_999)}Z\n`);
    expect(section(prompt, 'Earlier calls with these people or on this topic')).toBe(
      '## Earlier calls with these people or on this topic\n\nNone found.',
    );
    expect(meetingPrompt({ title: 'x', phase: 'live' }, now, ZONE)).toContain('## Transcript\n\nNothing said yet.\n');
  });

  it('after: a saved call of 100,000 code points keeps its end, with the notes written after it', () => {
    const call = testCall('long', { lines: numberedLines(1_000, 95) });
    expect(transcriptText(call).length).toBeGreaterThan(100_000);
    const context: MeetingContext = {
      title: call.title,
      phase: 'after',
      notes: 'n'.repeat(7_000),
      transcript: transcriptTail(call, 60_000),
      summary: 'Summary: fine',
    };
    const prompt = meetingPrompt(context, now, ZONE);
    expect(prompt).toContain('The meeting is over.');
    expect(section(prompt, "The user's notes")).toBe(`## The user's notes\n\n${'n'.repeat(6_000)} [...]\n`);
    expect(section(prompt, 'Notes written after the call')).toBe('## Notes written after the call\n\nSummary: fine\n');
    const transcript = section(prompt, 'Transcript') ?? '';
    expect(transcript.startsWith('## Transcript\n\n[...]\n')).toBe(true);
    expect(transcript).toContain('YOU: #999 ');
    expect(transcript).not.toContain('THEM: #0 ');
  });

  it('gives earlier calls an even share, with a transcript only for those without notes', () => {
    const lines = numberedLines(2_000, 40);
    const related: CallRecord[] = [
      testCall('bare', { lines }),
      testCall('noted', {
        lines,
        summary: {
          overview: 'Done',
          keyPoints: [],
          decisions: [],
          actionItems: [],
          followUps: [],
          generatedAt: utc(3, 10),
        },
      }),
    ];
    const earlier =
      section(
        meetingPrompt({ title: 't', phase: 'after', related }, now, ZONE),
        'Earlier calls with these people or on this topic',
      ) ?? '';
    const [bare = '', noted = ''] = earlier.split('[call:').slice(1);
    expect(bare).toContain('Transcript:\nTHEM: #0');
    expect(bare.length).toBeLessThanOrEqual(20_000 + 20);
    expect(noted).not.toContain('Transcript:');
  });

  it('transcriptTail keeps the last whole lines within the limit', () => {
    const call = testCall('c', { lines: numberedLines(5, 5) });
    expect(transcriptTail(call, 30)).toBe('YOU: #3 wwwww\nTHEM: #4 wwwww\n');
    expect(transcriptTail(call, 14)).toBe('');
    expect(transcriptTail(call, 1_000)).toBe(transcriptText(call));
  });

  it.each([
    ['before', ['Prep me for this call', 'What should I ask?', 'What do I owe them?']],
    ['live', ['What did I miss?', 'Suggest questions', 'Make me sound smart']],
    ['after', ['Write a follow-up email', 'What did I commit to?', 'What could I have done better?']],
  ] as const)('starters %s', (phase, starters) => {
    expect(chatStarters(phase)).toEqual(starters);
  });
});
