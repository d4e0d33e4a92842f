import { describe, expect, it } from 'vitest';
import { appendLine, bookmarkLine, bookmarkMark } from './bookmark';
import { nextNudge, nudgeKey, nudgeText, replyAnswers, type NudgeLine } from './nudges';

const S = 1000;
const NOW = 1_000_000 * S;

function line(speaker: 'you' | 'them', text: string, startedAgo: number, updatedAgo = startedAgo): NudgeLine {
  return {
    speaker,
    text,
    startedAt: NOW - startedAgo * S,
    updatedAt: NOW - updatedAgo * S,
    isQuestion: speaker === 'them' && /\?$/.test(text),
  };
}

const QUESTION = 'How long does the rollout take for a team?';

describe('nextNudge', () => {
  it.each([
    [
      'the user talking for 95 s after the last THEM line',
      [line('them', 'Go on.', 120), line('you', 'So we built it.', 95, 2)],
      { kind: 'longTurn', seconds: 95 },
    ],
    ['the user silent for 8 s', [line('them', 'Go on.', 120), line('you', 'So we built it.', 95, 8)], undefined],
    ['a turn of 89 s', [line('you', 'So we built it.', 89, 1)], undefined],
    [
      'no THEM line at all',
      [line('you', 'Intro.', 200, 150), line('you', 'More.', 100, 1)],
      { kind: 'longTurn', seconds: 200 },
    ],
    [
      'a THEM question, a one-word reply and two more THEM lines',
      [
        line('them', QUESTION, 60),
        line('you', 'Yes.', 55),
        line('them', 'Okay.', 50),
        line('them', 'Next topic then.', 40),
      ],
      { kind: 'unanswered', question: QUESTION },
    ],
    [
      'the same with a 20-word reply',
      [
        line('them', QUESTION, 60),
        line(
          'you',
          'It takes about two weeks for most teams, including the data import and a training session for everyone.',
          55,
        ),
        line('them', 'Okay.', 50),
        line('them', 'Next topic then.', 40),
      ],
      undefined,
    ],
    [
      'a question 29 s old',
      [line('them', QUESTION, 29), line('them', 'Okay.', 20), line('them', 'So.', 10)],
      undefined,
    ],
    [
      'a question 241 s old',
      [line('them', QUESTION, 241), line('them', 'Okay.', 20), line('them', 'So.', 10)],
      undefined,
    ],
    ['a question followed by one THEM line', [line('them', QUESTION, 60), line('them', 'Okay.', 20)], undefined],
  ] as const)('%s', (_what, lines, expected) => {
    expect(nextNudge(lines, NOW, new Set())).toEqual(expected);
  });

  it('keeps a dismissed question away, even asked again in other case, and prefers the newest', () => {
    const older = 'What does the pilot cost for us?';
    const lines = [
      line('them', older, 200),
      line('them', QUESTION, 100),
      line('them', 'Okay.', 50),
      line('them', 'So.', 40),
    ];
    expect(nextNudge(lines, NOW, new Set())).toEqual({ kind: 'unanswered', question: QUESTION });
    const dismissed = new Set([nudgeKey({ kind: 'unanswered', question: QUESTION.toUpperCase() })]);
    expect(nextNudge(lines, NOW, dismissed)).toEqual({ kind: 'unanswered', question: older });
    expect(nextNudge([line('you', 'x', 100, 1)], NOW, new Set(['long-turn']))).toBeUndefined();
  });
});

describe('nudgeText', () => {
  it.each([
    [{ kind: 'longTurn', seconds: 95 }, "You've been talking for 1 min 35 s. Ask them something."],
    [{ kind: 'longTurn', seconds: 59 }, "You've been talking for 59 s. Ask them something."],
    [{ kind: 'longTurn', seconds: 120 }, "You've been talking for 2 min 0 s. Ask them something."],
    [{ kind: 'unanswered', question: 'Who signs off?' }, 'Still open: “Who signs off?”'],
  ] as const)('%j', (nudge, text) => {
    expect(nudgeText(nudge)).toBe(text);
  });
});

describe('replyAnswers', () => {
  it.each([
    ['one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen', 'Anything?', true],
    ['Not sure, let me check', 'How does pricing work?', false],
    ['"Yes," we do that every week.', 'Do you report weekly?', true],
    ['We usually handle it case by case.', 'How does pricing work for teams?', false],
    ['The cost depends on seats, mostly.', 'How much does it cost?', true],
  ])('%j answers %j: %s', (reply, question, answered) => {
    expect(replyAnswers(reply, question)).toBe(answered);
  });
});

describe('bookmarks', () => {
  it.each([
    [65, '01:05'],
    [0, '00:00'],
    [99 * 60 + 59, '99:59'],
    [105 * 60 + 7, '105:07'],
  ])('%d s into the call is marked %s', (seconds, mark) => {
    expect(bookmarkMark(seconds)).toBe(mark);
  });

  it('names the last speaker and their words, or ends after the label without a line', () => {
    expect(bookmarkLine(65, { speaker: 'them', text: 'We sign in May' })).toBe(
      '- 01:05 Important: Them: We sign in May\n',
    );
    expect(bookmarkLine(3)).toBe('- 00:03 Important: \n');
    expect([appendLine('', 'b'), appendLine('a', 'b'), appendLine('a\n', 'b')]).toEqual(['b', 'a\nb', 'a\nb']);
  });
});
