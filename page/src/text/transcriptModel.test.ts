import { describe, expect, it } from 'vitest';
import { detectQuestion } from './questionDetection';
import { TranscriptModel, foldTranscriptEvent, lineText } from './transcriptModel';
import type { Speaker, TranscriptEvent } from '../foundation/records';

type Step = readonly [at: number, speaker: Speaker, kind: 'volatile' | 'final', text: string];

function fold(steps: readonly Step[]): TranscriptModel {
  const model = new TranscriptModel();
  for (const [at, speaker, kind, text] of steps) foldTranscriptEvent(model, { speaker, kind, text }, at);
  return model;
}

function shown(model: TranscriptModel): string[] {
  return model.lines.map((line) => `${line.speaker}: ${lineText(line)}`);
}

describe('folding timed events into lines', () => {
  const cases: { name: string; steps: Step[]; lines: string[] }[] = [
    {
      name: 'a volatile text and its final text stay one line',
      steps: [
        [0, 'them', 'volatile', 'how much'],
        [500, 'them', 'volatile', 'how much does it'],
        [900, 'them', 'final', 'How much does it cost?'],
      ],
      lines: ['them: How much does it cost?'],
    },
    {
      name: 'a short pause continues the turn, a 6 s pause starts a new one',
      steps: [
        [0, 'them', 'final', 'First part.'],
        [5_999, 'them', 'final', 'Second part.'],
        [11_999, 'them', 'final', 'Third part.'],
      ],
      lines: ['them: First part. Second part.', 'them: Third part.'],
    },
    {
      name: 'each switch of speaker starts a new line',
      steps: [
        [0, 'you', 'final', 'Hi there.'],
        [1_000, 'them', 'final', 'Hello.'],
        [2_000, 'you', 'final', 'Shall we start?'],
        [3_000, 'them', 'final', 'Sure.'],
      ],
      lines: ['you: Hi there.', 'them: Hello.', 'you: Shall we start?', 'them: Sure.'],
    },
    {
      name: 'a line with pending volatile text keeps taking its speaker’s text across the other side',
      steps: [
        [0, 'you', 'volatile', 'so what I'],
        [500, 'them', 'final', 'Go on.'],
        [1_000, 'you', 'final', 'so what I meant'],
      ],
      lines: ['you: so what I meant', 'them: Go on.'],
    },
    {
      name: 'an empty volatile text removes a line that had only volatile text',
      steps: [
        [0, 'them', 'volatile', 'um'],
        [300, 'them', 'volatile', '  '],
      ],
      lines: [],
    },
    {
      name: 'an empty final ends the pending volatile text only',
      steps: [
        [0, 'them', 'final', 'Settled.'],
        [100, 'them', 'volatile', 'half'],
        [200, 'them', 'final', ''],
      ],
      lines: ['them: Settled.'],
    },
    {
      name: 'white space inside event text becomes single blanks',
      steps: [[0, 'them', 'final', '  many \n\t spaces  here ']],
      lines: ['them: many spaces here'],
    },
    {
      name: 'a user text repeating what the other side just said is dropped',
      steps: [
        [0, 'them', 'final', 'We ship the new dashboard next week.'],
        [1_000, 'you', 'volatile', 'ship the new'],
        [2_000, 'you', 'final', 'the new dashboard next week'],
      ],
      lines: ['them: We ship the new dashboard next week.'],
    },
    {
      name: 'the same words after the 8 s echo window are the user’s own',
      steps: [
        [0, 'them', 'final', 'We ship the new dashboard next week.'],
        [9_000, 'you', 'final', 'the new dashboard next week'],
      ],
      lines: ['them: We ship the new dashboard next week.', 'you: the new dashboard next week'],
    },
    {
      name: 'only the last 8 s of a long turn count as what the other side just said',
      steps: [
        [0, 'them', 'final', 'We can do that for you.'],
        [5_000, 'them', 'final', 'Integration is included.'],
        [10_000, 'them', 'final', 'Security is reviewed yearly.'],
        [11_000, 'you', 'final', 'yes we can'],
      ],
      lines: ['them: We can do that for you. Integration is included. Security is reviewed yearly.', 'you: yes we can'],
    },
    {
      name: 'pending volatile text of the other side counts for echoes',
      steps: [
        [0, 'them', 'volatile', 'the renewal date is in March'],
        [500, 'you', 'final', 'renewal date is in March'],
      ],
      lines: ['them: the renewal date is in March'],
    },
    {
      name: 'one or two words are never an echo',
      steps: [
        [0, 'them', 'final', 'Next week works.'],
        [500, 'you', 'final', 'next week'],
      ],
      lines: ['them: Next week works.', 'you: next week'],
    },
  ];

  it.each(cases)('$name', ({ steps, lines }) => {
    expect(shown(fold(steps))).toEqual(lines);
  });

  it('moves updatedAt on text, not on an empty final, and marks questions from the whole final text', () => {
    const model = new TranscriptModel();
    model.applyFinal('them', 'Can you explain the rollout', 1_000);
    model.applyVolatile('them', 'and', 2_000);
    const line = model.applyFinal('them', 'to us.', 3_000);
    expect(line).toMatchObject({ startedAt: 1_000, updatedAt: 3_000, isQuestion: true });
    model.applyVolatile('them', 'hmm', 4_000);
    const after = model.applyFinal('them', '', 5_000);
    expect(after).toMatchObject({ updatedAt: 4_000, volatileText: '' });
  });

  it('judges the question on the whole final text as it grows piece by piece', () => {
    const model = new TranscriptModel();
    const marks = [
      ['Can you explain the rollout.', true],
      ['Maria', true],
      ['and Tom', true],
      ['We start Monday with the whole team.', false],
      ['Is it ok for you', true],
    ] as const;
    marks.forEach(([piece, isQuestion], i) => {
      expect(model.applyFinal('them', piece, i * 1_000)?.isQuestion, piece).toBe(isQuestion);
    });
  });

  it('replaces the line object on every change and gives each line its own id', () => {
    const model = new TranscriptModel();
    const first = model.applyVolatile('them', 'one two', 0);
    const second = model.applyVolatile('them', 'one two three', 10);
    expect(second).not.toBe(first);
    expect(first?.volatileText).toBe('one two');
    model.applyFinal('you', 'Mine.', 20);
    const [a, b] = model.lines;
    expect(a?.id).toMatch(/^line-[0-9a-z]+-[0-9a-z]+$/);
    expect(a?.id).not.toBe(b?.id);
  });

  it('discardVolatile clears the last line of the speaker even when it is no longer open', () => {
    const model = new TranscriptModel();
    model.applyFinal('you', 'Done.', 0);
    model.applyVolatile('you', 'and then', 100);
    model.discardVolatile('you');
    expect(shown(model)).toEqual(['you: Done.']);
    model.applyVolatile('you', 'only volatile', 20_000);
    model.discardVolatile('you');
    expect(shown(model)).toEqual(['you: Done.']);
    expect(model.lastIndex('you')).toBe(0);
  });
});

describe('recentText', () => {
  const model = fold([
    [0, 'them', 'final', 'Tell me about pricing.'],
    [1_000, 'you', 'final', 'Sure.'],
    [2_000, 'them', 'final', 'And the timeline?'],
  ]);

  it.each([
    { budget: 6000, text: 'THEM: Tell me about pricing.\nYOU: Sure.\nTHEM: And the timeline?' },
    // "THEM: And the timeline?" is 23 code points; with its +1, "YOU: Sure." (10) just fits in 34.
    { budget: 34, text: 'YOU: Sure.\nTHEM: And the timeline?' },
    { budget: 33, text: 'THEM: And the timeline?' },
    { budget: 5, text: 'THEM: And the timeline?' },
  ])('budget $budget', ({ budget, text }) => {
    expect(model.recentText(budget)).toBe(text);
  });

  it('counts code points, not UTF-16 units', () => {
    const emoji = fold([
      [0, 'them', 'final', 'a'],
      [1_000, 'you', 'final', '😀😀'],
    ]);
    // "YOU: 😀😀" is 7 code points, "THEM: a" 7 more after the +1.
    expect(emoji.recentText(15)).toBe('THEM: a\nYOU: 😀😀');
  });
});

// Fragments whose joins make questions, statement-form questions with a short tail, and plain text.
const PIECES = [
  'How much is it?',
  'Can you explain the plan.',
  'Fine.',
  'Maria',
  'and then',
  'we ship',
  '是多少',
  'ok!',
];

describe('themText', () => {
  it('answers the other side’s lines updated at or after the time', () => {
    const model = fold([
      [0, 'them', 'final', 'old'],
      [1_000, 'you', 'final', 'mine'],
      [2_000, 'them', 'final', 'middle'],
      [3_000, 'them', 'volatile', 'pending'],
    ]);
    expect(model.themText(2_000)).toBe('middle pending');
    expect(model.themText(0)).toBe('old middle pending');
    expect(model.themText(4_000)).toBe('');
  });

  it('agrees with a full scan on long interleaved calls, as does each line’s question mark', () => {
    // Deterministic pseudo-random call: turns, pauses, volatile text held across the other side.
    let seed = 7;
    const next = (n: number): number => {
      seed = (seed * 1103515245 + 12345) % 2 ** 31;
      return seed % n;
    };
    const model = new TranscriptModel();
    let at = 0;
    for (let i = 0; i < 3_000; i++) {
      at += [200, 900, 3_000, 7_000][next(4)] ?? 0;
      const event: TranscriptEvent = {
        speaker: next(3) === 0 ? 'you' : 'them',
        kind: next(3) === 0 ? 'final' : 'volatile',
        text: next(10) === 0 ? '' : `${PIECES[next(PIECES.length)]} ${PIECES[next(PIECES.length)]}`,
      };
      foldTranscriptEvent(model, event, at);
      if (i % 37 === 0) {
        for (const back of [0, 1_000, 8_000, 30_000]) {
          const since = at - back;
          const full = model.lines
            .filter((line) => line.speaker === 'them' && line.updatedAt >= since)
            .map(lineText)
            .join(' ');
          expect(model.themText(since)).toBe(full);
        }
        for (const line of model.lines) {
          expect(line.isQuestion).toBe(detectQuestion(line.finalText) !== null);
        }
      }
    }
  });
});
