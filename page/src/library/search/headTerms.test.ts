// A question works out only the heads that may hold its words, and answers as if it had worked out every
// head: the same calls named, and for each call the same title and attendee boosts, whatever the heads hold
// (capitals, accents, other scripts, addresses with and without "@", plurals) and whichever were worked out
// before.
//
// The seed is printed; NORVU_HEADS_SEED=<seed> replays a run, NORVU_HEADS_RUNS=<n> runs more.
import fc from 'fast-check';
import { describe, expect, it, vi } from 'vitest';
import { searchTerms } from '../../text/topicMatching';
import { callHead, type CallHead } from '../record';
import { callWith } from '../record/testing/calls';
import { TermIds } from './callTermIndex';
import { type HeadTerms, HeadTermsKeeper, holds } from './headTerms';

const seed = Number(process.env.NORVU_HEADS_SEED ?? Math.floor(Math.random() * 2 ** 31));
const runs = Number(process.env.NORVU_HEADS_RUNS ?? 300);

const WORDS = [
  'Dana',
  'dana',
  'DANAS',
  'Pilot',
  'pilots',
  'pricing',
  'Prícing',
  'the',
  'bus',
  'is',
  'Zoë',
  '价格',
  'ok',
];
const text = fc.array(fc.constantFrom(...WORDS, ' ', '-', '.', '7'), { maxLength: 5 }).map((parts) => parts.join(' '));
const email = fc.oneof(
  fc.constant(''),
  fc.constantFrom(
    'dana@acme.com',
    'Pilot.Pricing@acme.com',
    'zoë@acme.com',
    'dana',
    '  ',
    'dana＠acme.com',
    'the@is.it',
    'is',
  ),
  fc.tuple(fc.constantFrom(...WORDS), fc.constantFrom('@acme.com', '')).map(([local, domain]) => local + domain),
);
const attendee = fc.record({
  name: fc.option(text, { nil: undefined }),
  email: fc.option(email, { nil: undefined }),
  isMe: fc.boolean(),
});
const head = fc.record({ title: text, attendees: fc.array(attendee, { maxLength: 3 }) });
const query = fc.oneof(
  text,
  fc.tuple(text, email).map(([words, address]) => `${words} ${address}`),
  fc.constantFrom('What did dana@acme.com say?', 'the', 'dana＠acme.com pricing', 'the＠is.it', 'is the'),
);

/** Per call, whether the question's terms boost it by its title and by its attendees. */
function boosts(
  keeper: HeadTermsKeeper,
  ids: TermIds,
  terms: string[],
  calls: CallHead[],
  of: (h: CallHead) => HeadTerms,
) {
  return calls.map((call) => {
    const { ids: held, split, names } = of(call);
    return terms.map((term) => {
      const id = ids.find(term);
      return id === undefined ? [false, false] : [holds(held, 0, split, id), holds(held, split, names, id)];
    });
  });
}

describe("the heads' terms a question needs", () => {
  it('are worked out only for the heads that may hold its words', () => {
    const calls = Array.from({ length: 50 }, (_, i) =>
      callHead(
        callWith(`c${i}`, [{ name: i === 7 ? 'Pilot Lee' : 'Kim Roe', email: 'kim@acme.com', isMe: false }], {
          title: i === 30 ? 'Pricing review' : 'Weekly sync',
        }),
      ),
    );
    const keeper = new HeadTermsKeeper(new TermIds());
    const of = vi.spyOn(keeper, 'of');
    const question = keeper.forQuestion('pilot pricing', searchTerms('pilot pricing'), calls);
    expect(new Set(of.mock.calls.map(([call]) => call.id))).toEqual(new Set(['c7', 'c30']));
    expect(question.of(calls[0] as CallHead).ids).toEqual([]);
  });

  it.each([
    ['an address of stop words, its at sign full-width', 'the＠is.it', 'the@is.it'],
    ['an address without an at sign, a stop word', 'is it the', 'the'],
  ])('name a call whose attendee the query names by %s', (_case, asked, address) => {
    const call = callHead(callWith('c', [{ name: 'Kim', email: address, isMe: false }], { title: 'Weekly' }));
    const keeper = new HeadTermsKeeper(new TermIds());
    expect([...keeper.forQuestion(asked, searchTerms(asked), [call]).named]).toEqual([call]);
  });

  it(`name and boost the calls as every head worked out does (seed ${seed})`, () => {
    console.log(`head terms: seed ${seed}, ${runs} runs (NORVU_HEADS_SEED=${seed} replays)`);
    fc.assert(
      fc.property(fc.array(head, { maxLength: 12 }), query, fc.array(fc.nat(11)), (shapes, asked, learnt) => {
        const calls = shapes.map(({ title, attendees }, i) =>
          callHead(
            callWith(
              `c${i}`,
              attendees.map(({ name, email: address, isMe }) => ({
                isMe,
                ...(name === undefined ? {} : { name }),
                ...(address === undefined ? {} : { email: address }),
              })),
              { title },
            ),
          ),
        );
        const terms = searchTerms(asked);
        const everyIds = new TermIds();
        const every = new HeadTermsKeeper(everyIds);
        const named = every.named(asked, terms, calls);
        const expected = boosts(every, everyIds, terms, calls, (call) => every.of(call));

        const someIds = new TermIds();
        const some = new HeadTermsKeeper(someIds);
        // Some heads worked out before, as the background work does.
        for (const at of learnt) if (calls[at]) some.of(calls[at] as CallHead);
        const question = some.forQuestion(asked, terms, calls);
        expect([...question.named].map((call) => call.id)).toEqual([...named].map((call) => call.id));
        expect(boosts(some, someIds, terms, calls, question.of)).toEqual(expected);
      }),
      { seed, numRuns: runs },
    );
  });
});
