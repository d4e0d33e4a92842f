import { describe, expect, it } from 'vitest';
import { closingIndex, firstJsonObject, ownerWord, parseNotes, repairJson, textList } from './lenientReply';

const NOW = new Date(Date.UTC(2025, 2, 5, 15, 0));

const WHOLE = `{
  "title": "Acme pricing",
  "overview": "We went through pricing.",
  "keyPoints": ["Pricing: per seat", "Pilot: two weeks"],
  "decisions": ["Run a pilot"],
  "actionItems": [{"text": "Send pricing", "owner": "The User", "due": "Fri"}],
  "coaching": {"wentWell": ["Clear opener"], "improve": [{"moment": "On price", "suggestion": "Name a date", "betterLine": "\\"I'll send it Friday.\\""}]}
}`;

describe('closingIndex', () => {
  it.each([
    ['{"a": 1}', 0, 7],
    ['x {"a": "}"} y', 2, 11],
    ['{"a": "\\"}"}', 0, 11],
    ['[{"a": [1, 2]}, 3]', 0, 17],
    ['{"a": [1', 0, -1],
  ])('%s from %i closes at %i', (text, start, end) => {
    expect(closingIndex(text, start)).toBe(end);
  });
});

describe('repairJson', () => {
  it.each([
    ['cut inside a string', '{"a": "one", "b": "tw', { a: 'one', b: 'tw' }],
    ['cut inside a key', '{"a": "one", "ke', { a: 'one' }],
    ['cut after a colon', '{"a": "one", "b":', { a: 'one' }],
    ['cut after a comma', '{"a": "one",', { a: 'one' }],
    ['cut at a backslash', '{"a": "one\\', { a: 'one' }],
    ['cut inside a nested list', '{"a": {"b": ["x", "y', { a: { b: ['x', 'y'] } }],
    ['cut inside a number after a comma', '{"a": [1, 2], "b": 3.', { a: [1, 2] }],
    ['a trailing comma in a closed object', '{"a": 1, "b": 2,}', { a: 1, b: 2 }],
    ['nothing to keep', '{"a', undefined],
    ['a list, not an object', '[1, 2', undefined],
  ])('%s', (_name, text, expected) => {
    expect(repairJson(text)).toEqual(expected);
  });
});

describe('firstJsonObject', () => {
  it.each([
    ['fenced', '```json\n{"a": 1}\n```', { object: { a: 1 }, repaired: false }],
    [
      'prose around it',
      'Here you go: {"a": {"b": 2}} Hope it helps {"c": 3}',
      { object: { a: { b: 2 } }, repaired: false },
    ],
    ['cut off', 'Sure! {"a": 1, "b": "x', { object: { a: 1, b: 'x' }, repaired: true }],
    ['no brace at all', 'I cannot help with that.', undefined],
  ])('%s', (_name, reply, expected) => {
    expect(firstJsonObject(reply)).toEqual(expected);
  });
});

describe('parseNotes', () => {
  it('reads a whole reply with its coaching, owners and the title', () => {
    const notes = parseNotes(WHOLE, NOW);
    expect(notes?.repaired).toBe(false);
    expect(notes?.suggestedTitle).toBe('Acme pricing');
    expect(notes?.summary).toMatchObject({
      overview: 'We went through pricing.',
      keyPoints: ['Pricing: per seat', 'Pilot: two weeks'],
      decisions: ['Run a pilot'],
      actionItems: [{ text: 'Send pricing', owner: 'me', due: 'Fri', done: false }],
      followUps: [],
      generatedAt: NOW,
      coaching: {
        wentWell: ['Clear opener'],
        improve: [{ moment: 'On price', suggestion: 'Name a date', betterLine: "I'll send it Friday." }],
        missedQuestions: [],
        nextTime: [],
      },
    });
    expect(notes?.summary.actionItems[0]?.id).toEqual(expect.any(String));
  });

  it('keeps what came before a cut inside the coaching', () => {
    const cut = WHOLE.slice(0, WHOLE.indexOf(' a date'));
    const notes = parseNotes(cut, NOW);
    expect(notes?.repaired).toBe(true);
    expect(notes?.summary.overview).toBe('We went through pricing.');
    expect(notes?.summary.keyPoints).toHaveLength(2);
    expect(notes?.summary.actionItems.map((i) => i.text)).toEqual(['Send pricing']);
    // The improve entry was cut inside its suggestion and lost its better line.
    expect(notes?.summary.coaching).toEqual({
      wentWell: ['Clear opener'],
      improve: [{ moment: 'On price', suggestion: 'Name' }],
      missedQuestions: [],
      nextTime: [],
    });
  });

  it('takes snake_case spellings, with camelCase winning when both are there', () => {
    const reply = JSON.stringify({
      overview: 'o',
      key_points: ['snake'],
      keyPoints: ['camel'],
      action_items: ['Call back', { task: 'Book a room', owner: 'they' }, { owner: 'me' }, 7],
      follow_ups: 'One thing',
      follow_up_email: 'Hi',
      coaching: {
        went_well: ['w'],
        missed_questions: ['m?'],
        next_time: ['n'],
        improve: [{ instead: 's', better_line: '“Quote”' }],
      },
    });
    const summary = parseNotes(reply, NOW)?.summary;
    expect(summary?.keyPoints).toEqual(['camel']);
    expect(summary?.actionItems.map(({ text, owner }) => ({ text, owner }))).toEqual([
      { text: 'Call back', owner: undefined },
      { text: 'Book a room', owner: 'them' },
    ]);
    expect(summary?.followUps).toEqual(['One thing']);
    expect(summary?.followUpEmail).toBe('Hi');
    expect(summary?.coaching).toEqual({
      wentWell: ['w'],
      improve: [{ moment: '', suggestion: 's', betterLine: 'Quote' }],
      missedQuestions: ['m?'],
      nextTime: ['n'],
    });
  });

  it('treats "null" and empty texts as absent and drops an empty coaching', () => {
    const reply = JSON.stringify({
      title: 'Null',
      overview: ' null ',
      keyPoints: ['null', '', 'Real point'],
      actionItems: [{ text: 'Do it', owner: 'Null', due: 'null' }],
      followUpEmail: 'null',
      coaching: { wentWell: [], improve: [{ moment: 'm', suggestion: 'null' }], missedQuestions: null },
    });
    const notes = parseNotes(reply, NOW);
    expect(notes?.summary.overview).toBe('');
    expect(notes?.summary.keyPoints).toEqual(['Real point']);
    expect(notes?.summary.actionItems[0]).toMatchObject({ text: 'Do it', done: false });
    expect(notes?.summary.actionItems[0]).not.toHaveProperty('owner');
    expect(notes?.summary.actionItems[0]).not.toHaveProperty('due');
    expect(notes?.summary).not.toHaveProperty('followUpEmail');
    expect(notes?.summary).not.toHaveProperty('coaching');
    expect(notes).not.toHaveProperty('suggestedTitle');
  });

  it.each([
    ['no object at all', 'Sorry, I could not read the transcript.'],
    ['only a title', '{"title": "Call", "followUps": ["x"]}'],
    ['an object that cannot be mended', '{"overview'],
    ['blank overview and empty lists', '{"overview": "  ", "keyPoints": [], "decisions": [], "actionItems": []}'],
  ])('finds nothing usable in %s', (_name, reply) => {
    expect(parseNotes(reply, NOW)).toBeUndefined();
  });

  it.each([
    ['"Acme, pricing."', 'Acme, pricing'],
    ["'''Renewal'''", 'Renewal'],
    ['..."', undefined],
    ['x'.repeat(100), 'x'.repeat(80)],
  ])('the title %s becomes %s', (title, expected) => {
    expect(parseNotes(JSON.stringify({ title, overview: 'o' }), NOW)?.suggestedTitle).toBe(expected);
  });
});

describe('small readers', () => {
  it.each([
    ['The User', 'me'],
    ['I', 'me'],
    ['you', 'me'],
    ['Other side', 'them'],
    ['THEY', 'them'],
    ['Dana Kim', 'Dana Kim'],
  ])('owner %s is %s', (owner, expected) => {
    expect(ownerWord(owner)).toBe(expected);
  });

  it('textList takes a lone text, strings and "text" members, dropping the rest', () => {
    expect(textList(' one ')).toEqual(['one']);
    expect(textList(['a', { text: 'b' }, { other: 'c' }, 3, null, 'null'])).toEqual(['a', 'b']);
    expect(textList({ text: 'x' })).toEqual([]);
  });
});
