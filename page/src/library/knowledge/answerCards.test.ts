import { describe, expect, it } from 'vitest';
import { type AnswerCard, REFERENCE_EPOCH_MS, parseCards, readCardsText, serializeCards } from './answerCards';
import { cardMatch, matchApprovedCard, mergeCards } from './cardMatching';

const card = (id: string, question: string, more: Partial<AnswerCard> = {}): AnswerCard => ({
  id,
  question,
  alternates: [],
  answer: `answer ${id}`,
  ...more,
});

describe('cards.json text form', () => {
  it('writes sorted keys, " : ", unescaped "/", seconds since 2001 and kept unknown keys', () => {
    const text = serializeCards([
      card('A', 'Where are the docs?', {
        answer: 'See https://example.com/docs',
        alternates: ['Docs?'],
        status: 'suggested',
        askedAt: new Date('2001-01-01T00:01:30.500Z'),
        extra: { Zeta: { deep: [1, 'a/b'] }, beta: true },
      }),
    ]);
    expect(text).toBe(
      [
        '[',
        '  {',
        '    "Zeta" : {',
        '      "deep" : [',
        '        1,',
        '        "a/b"',
        '      ]',
        '    },',
        '    "alternates" : [',
        '      "Docs?"',
        '    ],',
        '    "answer" : "See https://example.com/docs",',
        '    "askedAt" : 90.5,',
        '    "beta" : true,',
        '    "id" : "A",',
        '    "question" : "Where are the docs?",',
        '    "status" : "suggested"',
        '  }',
        ']',
      ].join('\n'),
    );
  });

  it('reads back what it wrote, backslashes before "/" and fractional seconds included', () => {
    const cards = [
      card('A', 'Path?', { answer: 'C:\\/odd \\\\/ and a/b', note: 'n', source: 'Calls', fromCallID: 'x' }),
      card('B', 'When?', { askedAt: new Date(REFERENCE_EPOCH_MS + 1234.567), status: 'dismissed' }),
    ];
    const text = serializeCards(cards);
    expect(text).toContain('"C:\\\\/odd \\\\\\\\/ and a/b"');
    expect(parseCards(text)).toEqual(cards);
  });

  it('writes an empty list as the call file writer does', () => {
    expect(serializeCards([])).toBe('[\n\n]');
  });
});

describe('reading cards', () => {
  it('reads each entry leniently and keeps unknown non-null keys', () => {
    const [first, second, third] = parseCards(
      JSON.stringify([
        { question: 'Q1', answer: 'A1', alternates: 'not a list', status: 'approved', askedAt: 0, odd: null, kept: 2 },
        {
          id: 'B',
          question: 'Q2',
          answer: 'A2',
          alternates: ['x', 3, 'y'],
          status: 'dismissed',
          askedAt: '2025-03-04T10:00:00Z',
        },
        { id: 7, question: 'Q3', answer: 'A3', askedAt: 'soon', note: 5, source: 'product.md' },
      ]),
    );
    expect(first).toMatchObject({ question: 'Q1', alternates: [], status: 'suggested', extra: { kept: 2 } });
    expect(first?.askedAt?.toISOString()).toBe('2001-01-01T00:00:00.000Z');
    expect(first?.extra).not.toHaveProperty('odd');
    expect(first?.id).toMatch(/^[0-9A-F-]{36}$/);
    expect(second).toMatchObject({ id: 'B', alternates: ['x', 'y'], status: 'dismissed' });
    expect(second?.askedAt?.toISOString()).toBe('2025-03-04T10:00:00.000Z');
    expect(third?.id).toMatch(/^[0-9A-F-]{36}$/);
    expect(third).not.toHaveProperty('askedAt');
    expect(third).not.toHaveProperty('note');
    expect(third?.source).toBe('product.md');
  });

  it.each([
    ['no file', true, undefined],
    ['an empty file', true, ''],
    ['only white space', true, ' \n'],
    ['an empty list', true, '[]'],
    ['text that is not JSON', false, '[{"question":'],
    ['JSON that is not a list', false, '{"question":"Q","answer":"A"}'],
    ['an entry without an answer', false, '[{"question":"Q","answer":"A"},{"question":"Q2"}]'],
    ['an entry that is not an object', false, '[{"question":"Q","answer":"A"}, "x"]'],
  ])('%s can be written over: %s', (_what, writable, text) => {
    const read = readCardsText(text);
    expect(read.ok).toBe(writable);
    expect(parseCards(text)).toEqual(read.ok ? read.cards : []);
    if (!writable) expect(parseCards(text)).toEqual([]);
  });
});

describe('matching cards', () => {
  const cards = [
    card('S', 'How much does it cost?', { status: 'suggested' }),
    card('D', 'What is the price?', { status: 'dismissed' }),
    card('A', 'Is our data secure?', { alternates: ['What does pricing look like?'] }),
  ];

  it('matches a live question only against approved cards, their alternates included, at 0.6', () => {
    const match = matchApprovedCard('How much does it cost?', cards);
    expect(match?.item.id).toBe('A');
    expect(match?.score).toBeCloseTo(0.75);
    expect(matchApprovedCard('Who else uses it?', cards)).toBeNull();
  });

  it('finds duplicates among cards of any status at 0.75 unless told otherwise', () => {
    expect(cardMatch("What's the price?", cards)?.item.id).toBe('S');
    expect(cardMatch('Pricing for the data team?', cards)).toBeNull();
    expect(cardMatch('Pricing for the data team?', cards, 0.6)?.item.id).toBe('S');
  });

  it('appends only new cards that repeat neither an existing card nor an earlier new one', () => {
    const existing = [cards[2] as AnswerCard];
    const merged = mergeCards(
      [
        card('N1', 'How much is it?'),
        card('N2', 'Do you integrate with Salesforce?'),
        card('N3', 'Can it integrate with Salesforce?'),
      ],
      existing,
    );
    expect(merged.added).toBe(1);
    expect(merged.cards.map((c) => c.id)).toEqual(['A', 'N2']);
  });
});
