import { describe, expect, it } from 'vitest';
import type { AnswerCard } from './answerCards';
import { cleanMissedQuestion, missedCardQuestions, type CallQuestion } from './callQuestions';
import { type CallLine, type CallRecord, type Coaching, newCall } from '../record';
import { addedCardsStatus } from './cardDrafting';
import { callCardsPrompt, callCardsRequest, packBlock, packCardsPrompt, packCardsRequest } from './cardPrompts';
import { finishCallCards, parseCardReply } from './cardReply';
import { buildPack } from './knowledgePack';
import { TEMPLATE_FILES } from './knowledgeTemplates';
import { parseNotes } from './lenientReply';
import { notesPrompt } from './notesPrompt';
import { pinTimeZone } from '../record/testing/pinTimeZone';
import { fakeModelReply } from '../../foundation/preview/fakeReply';
import { charCount } from '../../foundation/strings';

pinTimeZone('America/Los_Angeles');

const START = new Date(Date.UTC(2025, 2, 6, 5, 30)); // March 5 at 9:30 PM in Los Angeles

function call(said: [CallLine['speaker'], string][], coaching?: Coaching): CallRecord {
  const lines = said.map(([speaker, text], i) => ({ speaker, text, at: new Date(START.getTime() + i * 10_000) }));
  const record = newCall({ id: 'call-1', title: 'Acme "pilot"', startedAt: START, lines });
  if (coaching) {
    record.summary = {
      overview: 'o',
      keyPoints: [],
      decisions: [],
      actionItems: [],
      followUps: [],
      coaching,
      generatedAt: START,
    };
  }
  return record;
}

const coaching = (fields: Partial<Coaching>): Coaching => ({
  wentWell: [],
  improve: [],
  missedQuestions: [],
  nextTime: [],
  ...fields,
});

const card = (question: string, fields: Partial<AnswerCard> = {}): AnswerCard => ({
  id: question,
  question,
  alternates: [],
  answer: 'a',
  ...fields,
});

describe('parseCardReply', () => {
  const object = (question: string, extra = ''): string => `{"question": "${question}", "answer": "Yes."${extra}}`;

  it.each([
    ['prose before the list', `Here are your cards:\n[${object('Q1')}, ${object('Q2')}]`, ['Q1', 'Q2']],
    [
      'an invalid third object with balanced brackets',
      `[${object('Q1')}, ${object('Q2')}, {"question": "Q3", answer: [1]}, ${object('Q4')}, ${object('Q5')}]`,
      ['Q1', 'Q2', 'Q4', 'Q5'],
    ],
    ['say for answer', '[{"question": "Q1", "say": "Sure."}, {"question": "Q2"}, {"answer": "x"}]', ['Q1']],
    ['a reply cut inside the third card', `[${object('Q1')}, ${object('Q2')}, {"question": "Q3", "ans`, ['Q1', 'Q2']],
    ['objects after the list ends', `[${object('Q1')}] and also ${object('Q9')}`, ['Q1']],
    ['no list at all', object('Q1'), []],
    ['a "null" question', `[{"question": "null", "answer": "x"}, ${object('Q2')}]`, ['Q2']],
  ])('%s', (_name, reply, questions) => {
    expect(parseCardReply(reply).map((c) => c.question)).toEqual(questions);
  });

  it('reads alternates without those equal to the question, at most three, and the note and source', () => {
    const reply = JSON.stringify([
      {
        question: 'How much is it?',
        alternates: ['HOW MUCH IS IT?', 'What does it cost?', { text: 'Pricing?' }, 'Is it cheap?', 'Fees?'],
        answer: ' Ten dollars a seat. ',
        note: 'null',
        source: 'pricing.md',
        extra: 1,
      },
    ]);
    expect(parseCardReply(reply)).toEqual([
      {
        id: expect.any(String),
        question: 'How much is it?',
        alternates: ['What does it cost?', 'Pricing?', 'Is it cheap?'],
        answer: 'Ten dollars a seat.',
        source: 'pricing.md',
      },
    ]);
  });
});

describe('cleanMissedQuestion', () => {
  it.each([
    ['  how much does it cost?  ', 'How much does it cost?'],
    ['Pricing: how much per seat? (asked twice)', 'How much per seat?'],
    ['Data residency questions: where is data stored?', 'Where is data stored?'],
    ['They asked whether the API: is it REST?', 'They asked whether the API: is it REST?'],
    ['Why? Because: reasons', 'Why? Because: reasons'],
    ['(aside only)', ''],
    ['évaluation: comment ça marche ?', 'Comment ça marche ?'],
  ])('%s → %s', (text, question) => {
    expect(cleanMissedQuestion(text)).toBe(question);
  });
});

describe('missedCardQuestions', () => {
  const lines: [CallLine['speaker'], string][] = [
    ['them', 'Thanks for joining.'],
    ['them', 'How much does the enterprise plan cost per seat?'],
    ['you', 'Let me check on that.'],
    ['them', 'Where is our data stored, in the EU?'],
    ['them', 'Do you support Okta single sign-on?'],
    ['you', 'I think so, maybe.'],
  ];

  it('takes the missed questions, then the improve moments, placed at their lines', () => {
    const record = call(
      lines,
      coaching({
        missedQuestions: ['Pricing: How much is the enterprise plan per seat? (asked twice)', 'What is the roadmap?'],
        improve: [
          {
            moment: 'When they asked about Okta single sign-on you hedged',
            suggestion: 's',
            betterLine: 'Yes, we support Okta.',
          },
          { moment: 'You talked a lot', suggestion: 's' },
        ],
      }),
    );
    expect(missedCardQuestions(record, [])).toEqual<CallQuestion[]>([
      {
        question: 'How much is the enterprise plan per seat?',
        lineIndex: 1,
        askedAt: new Date(START.getTime() + 10_000),
        answered: 'Let me check on that.',
      },
      { question: 'What is the roadmap?' },
      {
        question: 'Do you support Okta single sign-on?',
        lineIndex: 4,
        askedAt: new Date(START.getTime() + 40_000),
        answered: 'I think so, maybe.',
        betterLine: 'Yes, we support Okta.',
      },
    ]);
  });

  it('skips questions already collected or already carded, and stops at five', () => {
    const record = call(
      lines,
      coaching({
        missedQuestions: [
          'What does it cost?',
          'How much is it?',
          'Where is data stored?',
          'A?',
          'Q1 one?',
          'Q2 two?',
          'Q3 three?',
          'Q4 four?',
        ],
      }),
    );
    const cards = [card('Where is the data stored?', { status: 'dismissed' })];
    expect(missedCardQuestions(record, cards).map((q) => q.question)).toEqual([
      'What does it cost?',
      'A?',
      'Q1 one?',
      'Q2 two?',
      'Q3 three?',
    ]);
  });

  it('finds nothing without coaching', () => {
    expect(missedCardQuestions(call(lines), [])).toEqual([]);
    expect(missedCardQuestions(call(lines, coaching({ wentWell: ['w'] })), [])).toEqual([]);
  });
});

describe('finishCallCards', () => {
  const questions: CallQuestion[] = [
    { question: 'Do you support Okta single sign-on?', askedAt: new Date(START.getTime() + 40_000) },
    { question: 'How much is the enterprise plan per seat?', askedAt: new Date(START.getTime() + 10_000) },
    { question: 'What is the roadmap?' },
  ];

  it('keeps one card per question, dated by the question it answers', () => {
    const drafted = [
      card('What does the enterprise plan cost?', { source: 'pricing.md' }),
      card('Can we log in with Okta SSO?'),
      card('Anything else?'),
      card('One too many?'),
    ];
    const record = call([]);
    expect(finishCallCards(drafted, questions, record)).toEqual([
      {
        ...drafted[0],
        status: 'suggested',
        fromCallID: 'call-1',
        askedAt: questions[1]?.askedAt,
        source: 'pricing.md',
      },
      { ...drafted[1], status: 'suggested', fromCallID: 'call-1', askedAt: questions[0]?.askedAt, source: 'Calls' },
      // No question matches: the one in the same place, which has no time, so the call's start.
      { ...drafted[2], status: 'suggested', fromCallID: 'call-1', askedAt: START, source: 'Calls' },
    ]);
  });
});

describe('addedCardsStatus', () => {
  it.each([
    [1, 0, 'Added 1 card.'],
    [3, 1, 'Added 3 cards. 1 already had a card.'],
    [0, 2, 'Added 0 cards. 2 already had a card.'],
  ])('%i added, %i not', (added, notAdded, text) => {
    expect(addedCardsStatus(added, notAdded)).toBe(text);
  });
});

describe('card requests', () => {
  const pack = (files: { name: string; text: string }[], instructions = '') =>
    buildPack('Sales', [...files, ...(instructions ? [{ name: 'instructions.md', text: instructions }] : [])]);

  it('packBlock sends documents until 80,000 code points, leaving untouched templates out', () => {
    const block = packBlock(
      pack(
        [
          ...TEMPLATE_FILES,
          { name: 'a.md', text: '🙂'.repeat(50_000) },
          { name: 'b.md', text: 'b'.repeat(40_000) },
          { name: 'c.md', text: 'c' },
        ],
        '  Keep it short.  ',
      ),
    );
    expect(block).toBe(
      '<knowledge_pack name="Sales">\n' +
        `<file name="a.md">\n${'🙂'.repeat(50_000)}\n</file>\n` +
        `<file name="b.md">\n${'b'.repeat(30_000)}\n</file>\n` +
        '</knowledge_pack>\n\n' +
        'How the user wants to sound and what their calls are for:\nKeep it short.\n\n',
    );
  });

  it('packBlock says when the pack has nothing of the user yet', () => {
    expect(packBlock(pack([...TEMPLATE_FILES]))).toBe(
      '<knowledge_pack name="Sales">\n(the pack has no files yet)\n</knowledge_pack>\n\n',
    );
  });

  it('packCardsRequest lists the questions with their counts and answers', () => {
    const questions = [
      { question: 'How much is it?', count: 3, answers: ['Per seat.', 'Ten dollars.'] },
      { question: 'Is there an API?', count: 1, answers: [] },
    ];
    const block = packBlock(pack([]));
    expect(packCardsRequest(pack([]), questions)).toBe(
      `${block}Questions THEM asked on past calls, most frequent first:\n` +
        '- (3×) How much is it?\n  YOU answered: Per seat.\n  YOU answered: Ten dollars.\n' +
        '- (1×) Is there an API?\n',
    );
    expect(packCardsRequest(pack([]), [])).toBe(
      `${block}No questions from past calls yet. Write cards for the questions the pack is ready to answer.\n`,
    );
  });

  it('callCardsRequest sends a short call whole, with the local date and each question', () => {
    const record = call([
      ['them', 'How much is it?'],
      ['you', 'Let me check.'],
    ]);
    const questions: CallQuestion[] = [
      { question: 'How much is it?', lineIndex: 0, answered: 'Let me check.', betterLine: 'Ten dollars a seat.' },
      { question: 'What is the roadmap?' },
    ];
    expect(callCardsRequest(record, pack([]), questions)).toBe(
      `${packBlock(pack([]))}<call title="Acme "pilot"" date="March 5, 2025">\n` +
        'THEM: How much is it?\nYOU: Let me check.\n</call>\n\n' +
        'Questions to write cards for, in order:\n' +
        "1. How much is it?\n   YOU answered: Let me check.\n   Coach's line: Ten dollars a seat.\n" +
        "2. What is the roadmap?\n   YOU didn't answer.\n",
    );
  });

  it('callCardsRequest sends only the lines around each question of a long call', () => {
    const said = Array.from({ length: 40 }, (_, i): [CallLine['speaker'], string] => [
      'them',
      `L${i} ${'x'.repeat(1000)}`,
    ]);
    const record = call(said);
    const text = callCardsRequest(record, pack([]), [
      { question: 'q', lineIndex: 30 },
      { question: 'q', lineIndex: 10 },
      { question: 'q', lineIndex: 13 },
      { question: 'q' },
      { question: 'q', lineIndex: 38 },
    ]);
    const sent = text
      .slice(text.indexOf('">\n', text.indexOf('<call ')) + 3, text.indexOf('</call>'))
      .split('\n')
      .map((l) => (l === '…' ? l : l.split(' ')[1]));
    const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => `L${from + i}`);
    expect(sent).toEqual([...range(7, 17), '…', ...range(27, 39), undefined]);
    expect(charCount(text)).toBeLessThan(30_000);
  });

  it('both prompts open their way, share the reply format and end with their rules', () => {
    for (const prompt of [packCardsPrompt, callCardsPrompt]) {
      expect(prompt.startsWith('You write answer cards')).toBe(true);
      const list = prompt.slice(prompt.indexOf('['), prompt.indexOf('\n]') + 2);
      expect(JSON.parse(list)).toEqual([
        {
          question: 'the question as a caller would ask it',
          alternates: ['another way people ask it'],
          answer: 'exactly what the user says out loud',
          note: 'one fact worth having ready, or null',
          source: 'the pack file name the answer came from, or "Calls"',
        },
      ]);
      expect(prompt).toContain(
        '\n- Language: write question, alternates, answer, and note in the language callers asked in.',
      );
    }
    expect(packCardsPrompt.endsWith('("how was your weekend").')).toBe(true);
    expect(callCardsPrompt.endsWith('Its facts still need the pack or the transcript.')).toBe(true);
  });
});

describe('the preview model', () => {
  it.each([
    ['a pack build', packCardsPrompt],
    ['a drafting from a call', callCardsPrompt],
  ])('answers %s with one card from product.md', (_name, prompt) => {
    const cards = parseCardReply(fakeModelReply(prompt, 'user text'));
    expect(cards).toEqual([
      {
        id: expect.any(String),
        question: expect.any(String),
        alternates: [expect.any(String)],
        answer: expect.any(String),
        source: 'product.md',
      },
    ]);
  });

  it('answers the notes prompt with notes of every kind', () => {
    const notes = parseNotes(fakeModelReply(notesPrompt, 'user text'), new Date());
    expect(notes?.repaired).toBe(false);
    expect(notes?.suggestedTitle).toEqual(expect.any(String));
    const summary = notes?.summary;
    expect([summary?.keyPoints.length, summary?.decisions.length, summary?.followUps.length]).toEqual([2, 1, 1]);
    expect(summary?.actionItems.map(({ owner, due }) => [owner, due])).toEqual([
      ['me', 'Fri'],
      ['them', undefined],
    ]);
    expect(summary?.followUpEmail).toEqual(expect.any(String));
    const coaching = summary?.coaching;
    expect([coaching?.wentWell.length, coaching?.missedQuestions.length, coaching?.nextTime.length]).toEqual([1, 1, 2]);
    expect(coaching?.improve).toEqual([
      { moment: expect.any(String), suggestion: expect.any(String), betterLine: expect.any(String) },
    ]);
  });
});
