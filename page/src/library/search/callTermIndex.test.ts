import { describe, expect, it } from 'vitest';
import { charCount } from '../../foundation/strings';
import { searchTerms } from '../../text/topicMatching';
import { type CallLine, newCall } from '../record';
import { chunkCall } from './callChunks';
import { callPrints, type CallIndex, indexCall, TermIds } from './callTermIndex';
import { PackedReader } from './packedList';

const START = new Date(Date.UTC(2025, 2, 5, 14));

function call(texts: string[], fields: { notes?: string; brief?: string } = {}) {
  const lines: CallLine[] = texts.map((text, i) => ({
    speaker: i % 2 === 0 ? 'you' : 'them',
    text,
    at: new Date(START.getTime() + i * 7_000),
  }));
  return newCall({
    id: 'c',
    title: 'Call',
    startedAt: START,
    lines,
    notes: fields.notes ?? '',
    brief: fields.brief ?? '',
  });
}

/** Each chunk's length and its terms' occurrences, as the index holds them. */
function chunksOf(index: CallIndex, ids: TermIds) {
  const { lengths, termCounts } = index.tables;
  const chunks = [...lengths].map((length, c) => ({
    length,
    termCount: termCounts[c],
    terms: {} as Record<string, number>,
  }));
  index.terms.forEach((id, i) => {
    const reader = new PackedReader(index.bytes, index.at[i]);
    let chunk = 0;
    for (let n = 0; n < (index.counts[i] as number); n += 1) {
      chunk += reader.next();
      (chunks[chunk] as (typeof chunks)[number]).terms[ids.termOf(id)] = reader.next();
    }
  });
  return chunks;
}

/** The same, from the chunks' texts. */
function expectedChunks(record: ReturnType<typeof call>) {
  return chunkCall(record).map(({ text }) => {
    const terms: Record<string, number> = {};
    for (const term of searchTerms(text)) terms[term] = (terms[term] ?? 0) + 1;
    return { length: charCount(text), termCount: searchTerms(text).length, terms };
  });
}

const words = (count: number, word: string) => Array.from({ length: count }, (_, i) => `${word}${i % 7}`).join(' ');

describe("a call's index", () => {
  it.each([
    ['plain talk with stop words and plurals', [['We priced the pilots and budgets', 'OK the prices']]],
    ['lines past a chunk, and one past several', [[words(300, 'pilot'), words(40, 'renewal'), words(900, 'seat')]]],
    ['a run without spaces longer than a chunk', [['x'.repeat(3000), `a ${'y'.repeat(1500)} b`]]],
    [
      'line breaks at the edges of lines and pieces',
      [['\n\nleading breaks', 'trailing breaks\n\n', '\n', `${words(200, 'a')} \n\n${words(200, 'b')}`]],
    ],
    ['lines of line breaks only, between short lines', [['a', '\n\n', '\n', 'b\n', '\n']]],
    [
      'the same words in other cases, stop words among them, and ASCII before other letters',
      [['PRICING Pricing pricing THE The', 'Seats SEATS seat pilot', 'pilots The Pilot déjà PILOTS', 'Déjà pilots']],
    ],
    [
      'accents, unspaced scripts, surrogate pairs and control characters',
      [['Café déjà vu', '会议记录很好', '𝒜𝒷𝒸 😀 plans', 'tab\there\u000bvt', 'İstanbul ΣΊΣΥΦΟΣ']],
    ],
    ['a summary from the notes only', [['some talk'], { notes: 'My notes: pricing tiers', brief: 'Renewal' }]],
    ['no lines', [[], { notes: 'only notes' }]],
  ] as const)('holds the chunks and terms that chunkCall and searchTerms give: %s', (_name, [texts, fields]) => {
    const record = call([...texts], fields ?? {});
    const ids = new TermIds();
    const index = indexCall(record, ids);
    expect(chunksOf(index, ids)).toEqual(expectedChunks(record));
    // Again with every word met before, and after a call of other words.
    indexCall(call([words(500, 'other')]), ids);
    expect(chunksOf(indexCall(record, ids), ids)).toEqual(expectedChunks(record));
    expect(index.tables.summary[0]).toBe(chunkCall(record)[0]?.kind === 'summary' ? 1 : 0);
  });

  it('tells a call whose talk or digest changed from the one indexed', () => {
    const record = call(['pricing talk', 'more talk']);
    const { prints } = indexCall(record, new TermIds());
    expect(callPrints(record)).toEqual(prints);
    const edited = [
      { ...record, lines: record.lines.map((l, i) => (i === 1 ? { ...l, text: 'more talk!' } : l)) },
      { ...record, lines: record.lines.map((l, i) => (i === 1 ? { ...l, at: new Date(l.at.getTime() + 1000) } : l)) },
      { ...record, startedAt: new Date(START.getTime() - 1000) },
    ];
    for (const changed of edited) expect(callPrints(changed).lines).not.toBe(prints.lines);
    expect(callPrints({ ...record, notes: 'new notes' }).digest).not.toBe(prints.digest);
  });
});
