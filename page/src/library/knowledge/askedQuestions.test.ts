import { describe, expect, it } from 'vitest';
import { type AskedQuestion, askedQuestions, userAnswerAfter } from './askedQuestions';
import { type CallLine, type CallRecord, newCall } from '../record';
import { detectQuestion } from '../../text/questionDetection';
import { bestMatch } from '../../text/topicMatching';

const START = Date.UTC(2025, 2, 5, 14, 0);

function call(n: number, said: [CallLine['speaker'], string][]): CallRecord {
  const startedAt = new Date(START + n * 86_400_000);
  const lines = said.map(([speaker, text], i) => ({ speaker, text, at: new Date(startedAt.getTime() + i * 5000) }));
  return newCall({ id: `c${n}`, title: `Call ${n}`, startedAt, lines });
}

/** The definition the index must agree with: every question compared with every one collected. */
function plainAskedQuestions(calls: readonly CallRecord[]): AskedQuestion[] {
  const collected: AskedQuestion[] = [];
  for (const record of calls) {
    record.lines.forEach((line, index) => {
      if (line.speaker !== 'them') return;
      const question = detectQuestion(line.text);
      if (question === null) return;
      const answer = userAnswerAfter(record, index);
      const match = bestMatch(question, collected, 0.75, (entry) => [entry.question]);
      if (match) {
        match.item.count += 1;
        if (answer !== undefined && match.item.answers.length < 2) match.item.answers.push(answer);
      } else {
        collected.push({ question, count: 1, answers: answer === undefined ? [] : [answer] });
      }
    });
  }
  return collected.sort((a, b) => b.count - a.count).slice(0, 40);
}

describe('userAnswerAfter', () => {
  const record = call(0, [
    ['them', 'How long does setup take?'],
    ['you', ' About two weeks. '],
    ['you', 'Sometimes one.'],
    ['them', 'Great.'],
    ['you', `${'🚀'.repeat(399)}ab`],
  ]);

  it.each([
    [0, 'About two weeks.  Sometimes one.'],
    [1, 'Sometimes one.'],
    [2, undefined],
    [3, `${'🚀'.repeat(399)}a…`],
    [4, undefined],
  ])('after line %i is %s', (index, answer) => {
    expect(userAnswerAfter(record, index)).toBe(answer);
  });
});

describe('askedQuestions', () => {
  it('counts questions that match at 0.75 across calls as one, keeping two answers', () => {
    const calls = [
      call(0, [
        ['them', 'How much does it cost?'],
        ['you', 'It is per seat.'],
        ['them', 'Can you explain how the API integration works?'],
      ]),
      call(1, [
        ['them', "What's the price for us?"],
        ['you', 'Ten dollars a seat.'],
        ['them', 'How does the integration with our API work?'],
        ['them', 'Is there an API for exports?'],
      ]),
      call(2, [
        ['them', 'Okay. How much would it cost us?'],
        ['you', 'Same as before.'],
        ['them', 'Nice weather today, right?'],
      ]),
    ];
    expect(askedQuestions(calls)).toEqual([
      { question: 'How much does it cost?', count: 3, answers: ['It is per seat.', 'Ten dollars a seat.'] },
      { question: 'Can you explain how the API integration works?', count: 2, answers: [] },
      { question: 'Is there an API for exports?', count: 1, answers: [] },
      { question: 'Nice weather today, right?', count: 1, answers: [] },
    ]);
  });

  it('keeps the 40 asked most often, ties in the order first seen', () => {
    const topics = Array.from(
      { length: 45 },
      (_, i) => `What about the topic${String.fromCharCode(97 + (i % 26))}${i}?`,
    );
    const calls = [
      call(
        0,
        topics.map((q) => ['them', q]),
      ),
      call(1, [['them', topics[44] ?? '']]),
    ];
    const asked = askedQuestions(calls);
    expect(asked).toHaveLength(40);
    expect(asked[0]).toEqual({ question: topics[44], count: 2, answers: [] });
    expect(asked.slice(1).map((a) => a.question)).toEqual(topics.slice(0, 39));
  });

  it('finds what the plain definition finds, on random calls that share words', () => {
    const vocabulary = [
      'price',
      'cost',
      'api',
      'sync',
      'setup',
      'weeks',
      'data',
      'export',
      'seats',
      'login',
      'okta',
      'team',
    ];
    let seed = 11;
    const random = (n: number): number => {
      seed = (seed * 1103515245 + 12345) % 2 ** 31;
      return seed % n;
    };
    for (let round = 0; round < 12; round++) {
      const calls = Array.from({ length: 20 }, (_, n) =>
        call(
          n,
          Array.from({ length: 14 }, (): [CallLine['speaker'], string] => {
            if (random(3) === 0) return ['you', `We do ${vocabulary[random(vocabulary.length)]} today.`];
            const words = Array.from({ length: 1 + random(4) }, () => vocabulary[random(vocabulary.length)]);
            return ['them', `What about the ${words.join(' ')}?`];
          }),
        ),
      );
      expect(askedQuestions(calls)).toEqual(plainAskedQuestions(calls));
    }
  });
});
