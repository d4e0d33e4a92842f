import { describe, expect, it } from 'vitest';
import { charCount } from '../../foundation/strings';
import type { CallLine, CallRecord } from '../record';
import { CallSearch, chunkCall, namedAttendeeCalls, splitAtSpaces, type SearchResult } from './callSearch';
import { searchTerms } from '../../text/topicMatching';
import { callWith, person, testCall } from '../record/testing/calls';
import { pinTimeZone } from '../record/testing/pinTimeZone';

pinTimeZone();

const NOW = new Date('2025-03-05T18:00:00+05:30'); // Wednesday evening in the pinned zone
const hoursAgo = (hours: number): Date => new Date(NOW.getTime() - hours * 3_600_000);
const daysAgo = (days: number): Date => hoursAgo(days * 24);

function lines(start: Date, ...texts: string[]): CallLine[] {
  return texts.map((text, i) => ({
    speaker: i % 2 ? 'you' : 'them',
    text,
    at: new Date(start.getTime() + i * 10_000),
  }));
}

/** A call whose transcript holds these lines and whose digest is its notes (when given). */
function spoken(id: string, startedAt: Date, texts: string[], fields: Partial<CallRecord> = {}): CallRecord {
  return testCall(id, { title: 'Untitled', startedAt, lines: lines(startedAt, ...texts), ...fields });
}

const ids = (results: SearchResult[]): string[] => results.map((r) => `${r.chunk.callID}:${r.chunk.kind}`);

describe('splitAtSpaces and chunkCall', () => {
  const word = 'abcdefgh'; // 8 code points and a space: 9 a word

  it('breaks a 3,000 code point line at spaces into pieces of at most 1,200', () => {
    const text = Array.from({ length: 334 }, () => word).join(' ');
    const pieces = splitAtSpaces(text);
    expect(pieces.length).toBe(3);
    for (const piece of pieces) expect(charCount(piece)).toBeLessThanOrEqual(1200);
    expect(pieces.join(' ')).toBe(text);
    expect(splitAtSpaces('short text')).toEqual(['short text']);
  });

  it('cuts a line without spaces (Japanese) into pieces of 1,200 code points, the first beside its speaker', () => {
    const text = '会議の議事録を確認します。'.repeat(250); // 3,250 code points, no space
    const call = spoken('jp', NOW, [text]);
    const chunks = chunkCall(call);
    expect(chunks.map((c) => charCount(c.text))).toEqual([1200, 1200, 856]);
    expect(chunks[0]?.text.startsWith('THEM: 会議')).toBe(true);
    expect(chunks.map((c) => c.text).join('')).toBe(`THEM: ${text}`);
  });

  it('overlaps consecutive chunks by whole pieces of at least 200 code points, never repeating a lone piece', () => {
    const long = Array.from({ length: 40 }, (_, i) => `line ${String(i).padStart(2, '0')} ${'x'.repeat(80)}`);
    const call = spoken('ov', NOW, long);
    const chunks = chunkCall(call).map((c) => c.text.split('\n'));
    expect(chunks.length).toBeGreaterThan(2);
    for (let i = 1; i < chunks.length; i++) {
      const earlier = chunks[i - 1] ?? [];
      const later = chunks[i] ?? [];
      const shared = earlier.filter((line) => later.includes(line));
      expect(shared).toEqual(earlier.slice(earlier.length - shared.length));
      expect(charCount(shared.join('\n')) + shared.length).toBeGreaterThanOrEqual(200);
      expect(later[0]).not.toBe(earlier[0]);
    }
    for (const chunk of chunks) expect(charCount(chunk.join('\n')) + 1).toBeLessThanOrEqual(1200);

    const lonePieces = spoken('lone', NOW, ['a '.repeat(596) + 'a', 'b '.repeat(596) + 'b']);
    expect(chunkCall(lonePieces).map((c) => c.text.slice(0, 7))).toEqual(['THEM: a', 'YOU: b ']);
  });

  it('starts with the summary chunk and gives each transcript chunk its first line offset', () => {
    const start = daysAgo(1);
    const call = spoken('off', start, ['hello', 'world'], { notes: 'Follow up on pricing' });
    const chunks = chunkCall(call);
    expect(chunks[0]).toMatchObject({ kind: 'summary', offset: 0, text: 'My notes:\nFollow up on pricing' });
    expect(chunks[1]).toMatchObject({ kind: 'transcript', offset: 0, text: 'THEM: hello\nYOU: world', date: start });
    const late = { ...call, lines: lines(new Date(start.getTime() + 65_000), 'later') };
    expect(chunkCall(late)[1]?.offset).toBe(65);
  });
});

describe('CallSearch.search', () => {
  const pricing = spoken('pricing', daysAgo(2), ['We talked about pricing pricing and the discount.']);
  const roadmap = spoken('roadmap', daysAgo(3), ['The roadmap for next quarter.']);

  it('scores chunks with BM25 plus recency', () => {
    const [top, ...rest] = new CallSearch([pricing, roadmap], NOW).search('pricing?');
    expect(rest).toEqual([]);
    expect(top?.chunk.callID).toBe('pricing');
    // Chunk terms: talked, pricing ×2, discount (stop words out); the other chunk: roadmap, next, quarter.
    const idf = Math.log(1 + (2 - 1 + 0.5) / (1 + 0.5));
    const bm25 = (idf * 2 * 2.2) / (2 + 1.2 * (1 - 0.75 + (0.75 * 4) / 3.5));
    expect(top?.score).toBeCloseTo(bm25 + 0.05 * Math.exp(-2 / 30), 10);
  });

  it('gives every chunk of a call the title and attendee boosts, and orders equal scores newest first', () => {
    const dana = person('dana.kim@globex.io', 'Dana Kim');
    const older = callWith('older', [dana], { startedAt: daysAgo(9), title: 'Globex renewal' });
    const newer = callWith('newer', [dana], { startedAt: daysAgo(1), title: 'Globex renewal' });
    const found = new CallSearch([older, newer], NOW).search('renewal');
    expect(ids(found)).toEqual(['newer:summary', 'older:summary']);
    expect(found[0]?.score).toBeGreaterThan(found[1]?.score ?? 0);
  });

  it('answers nothing when no call is in scope', () => {
    expect(new CallSearch([], NOW).search('pricing')).toEqual([]);
    expect(new CallSearch([pricing], NOW).search('What did I promise yesterday?')).toEqual([]);
  });

  it('falls back to the summaries of the days asked about, newest first, when no term matches', () => {
    const withNotes = (id: string, hours: number) =>
      spoken(id, hoursAgo(hours), ['Nothing relevant here.'], { notes: `Notes of ${id}` });
    const calls = [withNotes('morning', 30), withNotes('evening', 22), withNotes('today', 2)];
    const found = new CallSearch(calls, NOW).search('What did I promise yesterday?');
    expect(ids(found)).toEqual(['evening:summary', 'morning:summary']);
    expect(found.every((r) => r.score === 0)).toBe(true);
  });

  it('treats a question of stop words only as having no terms: the summaries, newest first', () => {
    const a = spoken('a', daysAgo(5), ['x'], { notes: 'A' });
    const b = spoken('b', daysAgo(1), ['y'], { notes: 'B' });
    expect(ids(new CallSearch([a, b], NOW).search('What did they tell me?'))).toEqual(['b:summary', 'a:summary']);
  });

  it('boosts the summary of a call whose attendee the question names by address, and falls back to it', () => {
    const dana = person('Dana.Kim@globex.io', 'Dana Kim');
    const named = callWith('named', [dana], { startedAt: daysAgo(4), notes: 'Budget approved in Q3' });
    const other = callWith('other', [person('lee@initech.test', 'Lee Park')], {
      startedAt: daysAgo(1),
      notes: 'Budget approved in Q3',
    });
    const search = new CallSearch([named, other], NOW);
    const found = search.search('budget dana.kim@globex.io');
    const score = (id: string) => found.find((r) => r.chunk.callID === id)?.score ?? 0;
    const recencyGap = 0.05 * Math.exp(-4 / 30) - 0.05 * Math.exp(-1 / 30);
    // The address adds its terms (dana, kim and the domain's) as attendee boosts too.
    expect(score('named') - score('other')).toBeGreaterThan(2.5 + recencyGap);
    expect(ids(search.search('what about dana.kim@globex.io?'))[0]).toBe('named:summary');
    expect(ids(search.search('zebra dana.kim@globex.io'))).toEqual(['named:summary']);
  });

  it.each([
    ['a name term of three code points', 'what did ann say', ['ann']],
    ['a name term too short to count', 'what did al say', []],
    ['a whole address, in any case', 'mail AL.ANN@X.TEST', ['ann']],
    ['the user alone', 'what did myself say', []],
  ])('names a call by %s', (_what, query, named) => {
    const ann = callWith('ann', [person('al.ann@x.test', 'Al Ann')]);
    const other = callWith('other', [person('lee@y.test', 'Lee Park')]);
    const terms = searchTerms(query);
    expect([...namedAttendeeCalls(query, terms, [ann, other])].map((c) => c.id)).toEqual(named);
  });

  it.each([
    ['What did jordan@acme.com ask?', []],
    ['What did dan@acme.com.au ask?', []],
    ['What did dan@acme.community ask?', []],
    ['Mail to dan@acme.com-ops', []],
    ['What did dan@acme.com ask?', ['dan']],
    ['Ask dan@acme.com.', ['dan']],
    ['(dan@acme.com)', ['dan']],
    ['<DAN@ACME.COM>, please', ['dan']],
  ])('in "%s" an address counts only whole', (query, named) => {
    const dan = callWith('dan', [person('dan@acme.com', 'D K')]);
    expect([...namedAttendeeCalls(query, searchTerms(query), [dan])].map((c) => c.id)).toEqual(named);
  });

  it('skips a chunk too large for what is left of the budget and takes a later, smaller one', () => {
    const big = spoken('big', daysAgo(1), ['pricing '.repeat(140).trim()]);
    const alsoBig = spoken('alsoBig', daysAgo(2), ['pricing '.repeat(140).trim()]);
    const small = spoken('small', daysAgo(3), ['pricing is fine']);
    const search = new CallSearch([big, alsoBig, small], NOW);
    expect(search.search('pricing').map((r) => r.chunk.callID)).toEqual(['big', 'alsoBig', 'small']);
    expect(search.search('pricing', 12, 1400).map((r) => r.chunk.callID)).toEqual(['big', 'small']);
    expect(search.search('pricing', 1).map((r) => r.chunk.callID)).toEqual(['big']);
  });

  it('returns a line without spaces longer than the whole budget in pieces', () => {
    const call = spoken('jp', NOW, ['価格'.repeat(15_000)]);
    const found = new CallSearch([call], NOW).search('価格');
    expect(found.length).toBe(12);
    expect(found.reduce((sum, r) => sum + charCount(r.chunk.text), 0)).toBeLessThanOrEqual(24_000);
  });
});
