import fc from 'fast-check';
import { describe, expect, it, vi } from 'vitest';
import { QuickFind } from './quickFind';
import { readingEveryCall } from './testing/quickFindByReading';
import { WordIndex } from './wordIndex';
import { callWith, me, person, testCall, testEvent } from '../record/testing/calls';
import { giveWay, messageTurn } from '../../foundation/giveWay';
import { type Attendee, type CalendarEvent, type CallHead, type CallRecord, summaryApartOf } from '../record';
import { callFileValue, readCallHead } from '../calls';

const matchMeetings = (query: string, calls: readonly CallHead[], events: readonly CalendarEvent[]) =>
  new QuickFind().matchMeetings(query, calls, events);
const matchPeopleAndCompanies = (query: string, calls: readonly CallHead[], events: readonly CalendarEvent[]) =>
  new QuickFind().matchPeopleAndCompanies(query, calls, events);

const day = (n: number): Date => new Date(Date.UTC(2025, 2, n, 15));

const dana = person('dana@globex.io', 'Dana Kim');
const lee = person('LEE@Initech.test', 'Lee Park');
const room = person('c_188@resource.calendar.google.com', 'Board room');
const friend = person('pat@gmail.com', 'Pat');
const colleague = person('ann@acme.test', 'Ann Colleague');

const upcoming = [
  testEvent('later', { title: 'Globex pricing', start: day(10), attendees: [me(), dana, room] }),
  testEvent('sooner', { title: 'Initech intro', start: day(8), attendees: [me(), lee, friend, colleague] }),
  testEvent('recorded', { title: 'Globex kickoff', start: day(1), attendees: [me(), dana] }),
];
const calls = [
  callWith('old', [dana], { title: 'Globex kickoff', startedAt: day(1), notes: 'Budget talk' }),
  callWith('new', [lee], { title: 'Initech demo', startedAt: day(3) }),
];
calls[0] = { ...calls[0], event: upcoming[2] } as (typeof calls)[0];

describe('matchMeetings', () => {
  it.each([
    ['globex', ['event:later', 'call:old']],
    ['GLOBEX  pricing', ['event:later']],
    ['budget', ['call:old']],
    ['lee@initech', ['event:sooner', 'call:new']],
    ['initech', ['event:sooner', 'call:new']],
    ['   ', []],
    ['globex zebra', []],
  ])('%j finds %j', (query, found) => {
    const matches = matchMeetings(query, calls, upcoming);
    expect(matches.map((m) => (m.kind === 'event' ? `event:${m.event.id}` : `call:${m.call.id}`))).toEqual(found);
  });

  it('answers at most eight, events first', () => {
    const many = Array.from({ length: 6 }, (_, i) => testEvent(`e${i}`, { title: 'Sync', start: day(20 + i) }));
    const saved = Array.from({ length: 6 }, (_, i) => testCall(`c${i}`, { title: 'Sync', startedAt: day(i + 1) }));
    const matches = matchMeetings('sync', saved, many);
    expect(matches.map((m) => (m.kind === 'event' ? m.event.id : m.call.id))).toEqual([
      ...Array.from({ length: 6 }, (_, i) => `e${i}`),
      'c5',
      'c4',
    ]);
    expect(matchMeetings('sync', saved, []).map((m) => (m.kind === 'call' ? m.call.id : ''))).toEqual([
      'c5',
      'c4',
      'c3',
      'c2',
      'c1',
      'c0',
    ]);
    expect(matchMeetings('sync', saved, [...many, ...many]).every((m) => m.kind === 'event')).toBe(true);
  });
});

describe('matchPeopleAndCompanies', () => {
  it('lists each person once and only outside companies, without rooms, mailboxes or the user', () => {
    const found = matchPeopleAndCompanies('', calls, upcoming);
    expect(found.people).toEqual([
      { name: 'Lee Park', email: 'LEE@Initech.test' },
      { name: 'Pat', email: 'pat@gmail.com' },
      { name: 'Ann Colleague', email: 'ann@acme.test' },
    ]);
    expect(found.companies).toEqual(['initech.test', 'globex.io']);
  });

  it.each([
    ['glob', [{ name: 'Dana Kim', email: 'dana@globex.io' }], ['globex.io']],
    ['park initech', [{ name: 'Lee Park', email: 'LEE@Initech.test' }], []],
    ['acme', [{ name: 'Ann Colleague', email: 'ann@acme.test' }], []],
  ])('%j matches %j and %j', (query, people, companies) => {
    expect(matchPeopleAndCompanies(query, calls, upcoming)).toEqual({ people, companies });
  });

  it('names a person without a name by the address, and keeps four people when asked', () => {
    const people = ['a', 'b', 'c', 'd', 'e'].map((n) => person(`${n}@x.test`));
    const event = testEvent('crowd', { attendees: [me(), ...people] });
    const found = matchPeopleAndCompanies('x.test', [], [event]);
    expect(found.people.map((p) => p.name)).toEqual(['a@x.test', 'b@x.test', 'c@x.test', 'd@x.test']);
  });
});

/** A library with the variety quick find meets: shared name parts, cases, rooms, own and personal domains. */
function library(seed: number, count: number): { calls: CallRecord[]; events: CalendarEvent[] } {
  let state = seed;
  const next = (n: number): number => {
    state = (state * 1_103_515_245 + 12_345) % 2_147_483_648;
    return Math.floor((state / 2_147_483_648) * n);
  };
  const pick = <T>(items: readonly T[]): T => items[next(items.length)] as T;
  const words = ['pilot', 'Pricing,', 'dana', 'Review.', 'élan', 'İstanbul', 'x', 'kim?', '(due', 'Nov'];
  const text = (n: number): string =>
    Array.from({ length: n }, () => pick(words)).join(pick([' ', '\n', '  ', '\u00a0', '\u3000', '\t']));
  const people: Attendee[] = [
    person('dana@globex.io', 'Dana Kim'),
    person('DANA@globex.io', 'Dana K.'),
    person('dan.park@initech.test', 'Dan Park'),
    person('danae@gmail.com', 'Danaë'),
    person(undefined, 'Pil Lee'),
    person('kim@acme.test'),
    person('c_1@resource.calendar.google.com', 'Board room'),
    person('sam@globex.io', ''),
    person('ana@umbrella.example', 'Ana Silva'),
    me('me@acme.test'),
    me('me@own.example'),
    // Neither name nor address: "Unknown" in the digest.
    person(undefined),
  ];
  const day = (n: number): Date => new Date(Date.UTC(2025, 0, 1) + n * 3_600_000);
  const calls = Array.from({ length: count }, (_, i) =>
    callWith(
      i % 7 === 0 ? `c${i}` : `c${i}x`,
      Array.from({ length: 1 + next(3) }, () => pick(people)),
      {
        title: `${pick(['Globex', 'Initech', 'Dana'])} ${text(2)}`,
        // Some calls share a start: the list's order among them is kept.
        startedAt: day(count - i - (i % 5 === 0 ? 1 : 0)),
        notes: next(3) === 0 ? '' : text(4),
        brief: next(4) === 0 ? text(3) : '',
        ...(next(2) === 0
          ? {
              summary: {
                overview: text(3),
                keyPoints: [text(2)],
                decisions: [],
                actionItems: [{ id: `a${i}`, text: text(2), owner: pick(['me', 'Dana']), done: next(2) === 0 }],
                followUps: [],
                generatedAt: day(i),
              },
            }
          : {}),
      },
    ),
  );
  const events = [
    testEvent('ev-c0', { title: 'Recorded', attendees: [me(), pick(people)] }),
    testEvent('soon', {
      title: 'Dana pilot',
      start: day(count + 5),
      attendees: [me('me@own.example'), people[8] as Attendee],
    }),
    testEvent('later', {
      title: 'Kim review',
      start: day(count + 9),
      attendees: [people[1] as Attendee, people[3] as Attendee],
    }),
  ];
  return { calls, events };
}

const QUERIES = [
  '',
  'd',
  'da',
  'dan',
  'dana',
  'dana p',
  'dana pil',
  'pil',
  'PIL',
  'kim',
  'kim?',
  '@',
  '.io',
  'globex',
  'acme',
  'own',
  'élan',
  'i̇stanbul',
  'istanbul',
  'x',
  'review. x',
  'with:',
  '[x]',
  'owner: me',
  '(due nov',
  // Words the digest makes of several of the head's strings: a name's address in brackets, an owner's close.
  '<dana@',
  'io>,',
  'me)',
  'dana  dana',
  'zebra',
  'a e',
  'board',
  'unknown',
  'summary:',
  'my notes',
  'ë',
  'new',
];

/** Quick find's answers to the queries (all of them, or every fifth) checked against a plain reading. */
function answersAsReading(
  find: QuickFind,
  list: readonly CallHead[],
  events: readonly CalendarEvent[],
  queries = QUERIES,
): void {
  for (const query of queries) {
    const expected = readingEveryCall(query, list, events);
    expect(find.matchMeetings(query, list, events), query).toEqual(expected.meetings);
    expect(find.matchPeopleAndCompanies(query, list, events), query).toEqual(expected.peopleAndCompanies);
  }
}

describe('quick find against reading every call and person', () => {
  // Words are looked up in the index or read for in each call and person, by how common they are: a small
  // bound takes the reading road for most words on this small library. Each list is asked before quick
  // find learns it, after each turn of its learning in the background (a call at a time) and once learnt.
  it.each([
    ['by default', undefined],
    ['reading for most words', 6],
  ])(
    'answers as a plain reading does, on a list that grows at its end, gains a newer call and has a call edited, before, while and after it learns the list, %s',
    async (_, lookUpAtMost) => {
      const { calls, events } = library(58, 240);
      const find = new QuickFind({ lookUpAtMost, sliceMs: 0 });
      const edited = {
        ...calls[3],
        title: 'Renamed pilot',
        event: testEvent('edited', { attendees: [me('me@new.test'), person('dana@new.test', 'Dana New')] }),
      } as CallRecord;
      // Edited again: the user's entry gone, the other address's domain is a company once more.
      const editedAgain = {
        ...edited,
        event: testEvent('edited', { attendees: [person('dana@new.test', 'Dana New')] }),
      };
      const newer = callWith('newest', [person('zed@zeta.test', 'Zed Dana')], {
        startedAt: new Date(Date.UTC(2030, 0, 1)),
      });
      const lists = [
        calls.slice(0, 60),
        calls.slice(0, 200),
        calls,
        [newer, ...calls],
        [newer, ...calls.slice(0, 3), edited, ...calls.slice(4)],
        [newer, ...calls.slice(0, 3), editedAgain, ...calls.slice(4)],
        [...calls].reverse(),
      ];
      const some = QUERIES.filter((_, i) => i % 5 === 1);
      for (const list of lists) {
        for (const eventList of [events, []]) answersAsReading(find, list, eventList);
        let learnt = false;
        const learning = find.prepare(list).then(() => (learnt = true));
        while (!learnt) {
          await giveWay();
          answersAsReading(find, list, events, some);
        }
        await learning;
        for (const eventList of [events, []]) answersAsReading(find, list, eventList);
      }
    },
  );

  it('learns nothing while what it gives way to (a question of the chat) is under way, and goes on after it', async () => {
    const { calls, events } = library(3, 50);
    let answered = () => {};
    const asked = new Promise<void>((resolve) => (answered = resolve));
    const find = new QuickFind({ sliceMs: 0, giveWayTo: () => asked });
    const learning = vi.spyOn(WordIndex.prototype, 'addPieces');
    try {
      let learnt = false;
      const done = find.prepare(calls).then(() => (learnt = true));
      for (let turn = 0; turn < 20; turn += 1) await giveWay();
      expect(learning).not.toHaveBeenCalled();
      answered();
      await done;
      expect(learnt).toBe(true);
      expect(learning).toHaveBeenCalled();
    } finally {
      learning.mockRestore();
    }
    answersAsReading(find, calls, events);
  });

  it('answers as a plain reading does whatever happens to the list: calls edited, moved, removed and put back, learnt or not', async () => {
    const { calls, events } = library(91, 40);
    // An edit replaces the head, never changes it; a call put back is the head it was.
    const change = fc.oneof(
      fc.record({
        kind: fc.constant('edit' as const),
        at: fc.nat(),
        title: fc.constantFrom('zebra', 'dana zed', 'pil'),
      }),
      fc.record({ kind: fc.constant('move' as const), at: fc.nat(), to: fc.nat(45) }),
      fc.record({ kind: fc.constant('remove' as const), at: fc.nat() }),
      fc.record({ kind: fc.constant('putBack' as const), at: fc.nat(), where: fc.nat() }),
      fc.record({ kind: fc.constant('reverse' as const) }),
    );
    const step = fc.record({ change, turns: fc.nat(12), asked: fc.boolean() });
    const queries = ['dana', 'zebra', 'dana zed', 'pil', 'kim', '@'];
    await fc.assert(
      fc.asyncProperty(fc.array(step, { maxLength: 10 }), async (steps) => {
        const find = new QuickFind({ sliceMs: 0 });
        let list: CallHead[] = [...calls];
        const removed: CallHead[] = [];
        const learning = (): Promise<void> => find.prepare(list);
        void learning();
        for (const { change, turns, asked } of steps) {
          // A list is replaced, never changed.
          list = [...list];
          const at = 'at' in change && list.length > 0 ? change.at % list.length : 0;
          const head = list[at] as CallHead;
          if (change.kind === 'edit' && head) list[at] = { ...head, title: change.title };
          if (change.kind === 'move' && head)
            list[at] = { ...head, startedAt: new Date(Date.UTC(2025, 0, 1) + change.to * 3_600_000) };
          if (change.kind === 'remove' && head) removed.push(...list.splice(at, 1));
          if (change.kind === 'putBack' && removed.length > 0)
            list.splice(change.where % (list.length + 1), 0, ...removed.splice(change.at % removed.length, 1));
          if (change.kind === 'reverse') list.reverse();
          void learning();
          for (let turn = 0; turn < turns; turn += 1) await giveWay();
          if (asked) answersAsReading(find, list, events, queries);
        }
        await learning();
        answersAsReading(find, list, events, queries);
      }),
      // A failure prints its seed; NORVU_TEST_SEED replays it.
      { numRuns: 150, ...(process.env.NORVU_TEST_SEED ? { seed: Number(process.env.NORVU_TEST_SEED) } : {}) },
    );
  });

  it('looks a new list over a part at a time, never every call in one turn of the page, and answers the same meanwhile', async () => {
    // A large list whose events count their readings: meeting a call's people reads its event.
    const library12k = library(13, 12_000);
    const { calls } = library12k;
    // An event recorded by a call far down the list, past the first parts looked over.
    const events = [...library12k.events, testEvent('ev-c11000x', { title: 'Recorded long ago' })];
    let eventReads = 0;
    const counted = calls.map((call) => {
      const { event, ...rest } = call;
      return Object.defineProperty(rest, 'event', {
        get: () => ((eventReads += 1), event),
        enumerable: true,
      }) as CallHead;
    });
    const find = new QuickFind({ sliceMs: 0 });
    let learnt = false;
    const learning = find.prepare(counted).then(() => (learnt = true));
    let most = 0;
    for (let turn = 0; !learnt; turn += 1) {
      const before = eventReads;
      await messageTurn();
      most = Math.max(most, eventReads - before);
      // A keystroke while the list is being looked over.
      if (turn === 2) {
        answersAsReading(find, counted, events, ['dana pil', 'recorded']);
        eventReads = 0;
      }
    }
    expect(most).toBeGreaterThan(0);
    expect(most).toBeLessThan(counted.length / 2);
    await learning;
    answersAsReading(find, counted, events, ['dana pil', 'kim', '']);
  });

  it('answers the same once it has learnt the calls ahead', async () => {
    const { calls, events } = library(7, 120);
    const find = new QuickFind();
    await find.prepare(calls);
    answersAsReading(find, calls, events);
  });
});

describe('a keystroke', () => {
  /** 3,000 calls, each with a person of its own at one of 40 companies. */
  function manyPeople() {
    const { calls, events } = library(11, 3000);
    const many = calls.map((call, i) => ({
      ...call,
      event: testEvent(`m${i}`, { attendees: [me(), person(`p${i}@c${i % 40}.test`, `Person ${i}`)] }),
    }));
    return { many, events };
  }

  /** Those calls, learnt and asked once. */
  async function learntManyPeople() {
    const { many, events } = manyPeople();
    const find = new QuickFind();
    await find.prepare(many);
    find.matchPeopleAndCompanies('d', many, events);
    return { find, many, events };
  }

  it("learns no call and no person's words itself, from the palette's opening on: the learning does", async () => {
    const { many, events } = manyPeople();
    const find = new QuickFind();
    const learning = vi.spyOn(WordIndex.prototype, 'addPieces');
    try {
      // The palette opens on a list not learnt yet, and the first keys are typed: what is not learnt is read.
      find.matchPeopleAndCompanies('', many, events);
      for (const query of ['d', 'person 2999']) {
        const expected = readingEveryCall(query, many, events);
        expect(find.matchMeetings(query, many, events)).toEqual(expected.meetings);
        expect(find.matchPeopleAndCompanies(query, many, events)).toEqual(expected.peopleAndCompanies);
      }
      expect(learning).not.toHaveBeenCalled();
      await find.prepare(many);
      learning.mockClear();
      for (const query of ['dana pil', 'person 12']) {
        find.matchPeopleAndCompanies(query, many, events);
        find.matchMeetings(query, many, events);
      }
      expect(learning).not.toHaveBeenCalled();
    } finally {
      learning.mockRestore();
    }
  });

  it('reads no call and no person again: its work does not grow with the library', async () => {
    const { find, many, events } = await learntManyPeople();
    const lowerCasing = vi.spyOn(String.prototype, 'toLocaleLowerCase');
    try {
      for (const query of ['dana pil', 'person 12', 'zebra']) {
        find.matchPeopleAndCompanies(query, many, events);
        find.matchMeetings(query, many, events);
      }
      // The query's own words and the few coming events' texts, never the 3,000 people's or calls'.
      expect(lowerCasing.mock.calls.length).toBeLessThan(100);
    } finally {
      lowerCasing.mockRestore();
    }
    // Thousands of distinct words learnt, and the answers still those of a plain reading.
    for (const query of ['person 12', 'p2999@c39', 'dana pil']) {
      const expected = readingEveryCall(query, many, events);
      expect(find.matchMeetings(query, many, events)).toEqual(expected.meetings);
      expect(find.matchPeopleAndCompanies(query, many, events)).toEqual(expected.peopleAndCompanies);
    }
  });

  it("holds no person's text against the query when few people match it: it looks them up by word", async () => {
    const { find, many, events } = await learntManyPeople();
    const comparing = vi.spyOn(String.prototype, 'includes');
    try {
      for (const query of ['zebra', 'person 1234', 'p2999@c39', 'dana pil'])
        find.matchPeopleAndCompanies(query, many, events);
      // A few people and companies for each query, never every one of the 3,000 people.
      expect(comparing.mock.calls.length).toBeLessThan(400);
    } finally {
      comparing.mockRestore();
    }
    for (const query of ['zebra', 'person 1234', 'p2999@c39', 'dana pil', 'c3 person', 'PERSON 29', 'e']) {
      expect(find.matchPeopleAndCompanies(query, many, events)).toEqual(
        readingEveryCall(query, many, events).peopleAndCompanies,
      );
    }
  });

  it('reads calls not learnt yet for a bounded time, finds the rest in the background and then answers as a plain reading', async () => {
    // 3,000 calls, newest first, the word in three of the newest and in ten of the oldest: the eighth match is
    // 2,990 calls down, and nothing is learnt yet when the key comes.
    const { calls, events } = library(17, 3000);
    const rare = new Set([2, 5, 9, ...Array.from({ length: 10 }, (_, i) => 2990 + i)]);
    const list = calls.map((call, i) => (rare.has(i) ? { ...call, title: `Zanzibar ${call.title}` } : call));
    const expected = readingEveryCall('zanz', list, events).meetings;
    expect(expected).toHaveLength(8);
    // A clock that moves a millisecond each time it is looked at.
    let clock = 0;
    const find = new QuickFind({ sliceMs: 2, keyReadsMs: 4, now: () => (clock += 1) });
    const done = new Promise<void>((resolve) =>
      find.subscribe(() => {
        if (find.findMeetings('zanz', list, events).length === 8) resolve();
      }),
    );
    const lowerCasing = vi.spyOn(String.prototype, 'toLocaleLowerCase');
    let first;
    try {
      first = find.findMeetings('zanz', list, events);
      // The key read a few looks' worth of calls (16 a look, each a few texts), not the 2,990 its answer needs.
      expect(lowerCasing.mock.calls.length).toBeLessThan(1000);
    } finally {
      lowerCasing.mockRestore();
    }
    expect(first).toEqual(expected.slice(0, 3));
    // The learning goes on meanwhile: calls learnt after the search began are read, not taken as missing.
    const learning = find.prepare(list);
    await done;
    expect(find.findMeetings('zanz', list, events)).toEqual(expected);
    await learning;
    expect(find.findMeetings('zanz', list, events)).toEqual(expected);
    // A new query starts its own search; the exact answer never stops short.
    expect(find.matchMeetings('zanz', list, events)).toEqual(expected);
  });

  it('has the page to itself while a search cut short reads on: the learning waits until the search has its answer', async () => {
    const { calls, events } = library(31, 3000);
    const list = calls.map((call, i) => (i >= 2995 ? { ...call, title: `Zanzibar ${call.title}` } : call));
    const expected = readingEveryCall('zanz', list, events).meetings;
    let clock = 0;
    const find = new QuickFind({ sliceMs: 2, keyReadsMs: 4, now: () => (clock += 1) });
    let learntDuringSearch = 0;
    let searching = true;
    const learning = vi.spyOn(WordIndex.prototype, 'addPieces');
    try {
      const whole = new Promise<void>((resolve) =>
        find.subscribe(() => {
          if (find.findMeetings('zanz', list, events).length === expected.length) resolve();
        }),
      );
      // The learning under way when the key comes, in a turn of the page of its own.
      const prepared = find.prepare(list);
      await giveWay();
      expect(find.findMeetings('zanz', list, events)).toEqual([]);
      const learntAtKey = learning.mock.calls.length;
      void whole.then(() => {
        learntDuringSearch = learning.mock.calls.length - learntAtKey;
        searching = false;
      });
      while (searching) await giveWay();
      expect(learntDuringSearch).toBe(0);
      await prepared;
      expect(learning).toHaveBeenCalled();
    } finally {
      learning.mockRestore();
    }
    expect(find.findMeetings('zanz', list, events)).toEqual(expected);
  });

  it('asks the palette again when the list changes under a search cut short, and then answers the new list', async () => {
    const { calls, events } = library(23, 3000);
    const list = calls.map((call, i) => (i >= 2990 ? { ...call, title: `Zanzibar ${call.title}` } : call));
    let clock = 0;
    const find = new QuickFind({ sliceMs: 2, keyReadsMs: 4, now: () => (clock += 1) });
    let told = 0;
    find.subscribe(() => (told += 1));
    expect(find.findMeetings('zanz', list, events)).toEqual([]);
    // A call is listed before the search is done: the palette is told and asks with the list it now holds.
    const [newest] = library(29, 1).calls;
    const longer = [{ ...(newest as CallHead), title: 'Zanzibar kickoff' }, ...list];
    find.prepare(longer);
    while (told === 0) await giveWay();
    while (find.findMeetings('zanz', longer, events).length < 8) await giveWay();
    expect(find.findMeetings('zanz', longer, events)).toEqual(readingEveryCall('zanz', longer, events).meetings);
  });

  it('drops a search cut short once another query is asked, and answers that one as a plain reading', async () => {
    const { calls, events } = library(19, 3000);
    const list = calls.map((call, i) => (i >= 2990 ? { ...call, title: `Zanzibar ${call.title}` } : call));
    let clock = 0;
    const find = new QuickFind({ sliceMs: 2, keyReadsMs: 4, now: () => (clock += 1) });
    expect(find.findMeetings('zanz', list, events)).toEqual([]);
    const other = find.findMeetings('zanzibar', list, events);
    expect(other.length).toBeLessThan(8);
    while (find.findMeetings('zanzibar', list, events).length < 8) await giveWay();
    expect(find.findMeetings('zanzibar', list, events)).toEqual(readingEveryCall('zanzibar', list, events).meetings);
  });
});

/** A call's head as a start lists it: its summary held aside as the JSON text `summaryJson`, read when first used. */
function headWithSummaryAside(record: CallRecord, summaryJson: string): CallHead {
  const { summary: _, ...rest } = record;
  const text = `{"padding": 1}${summaryJson}`;
  return readCallHead(callFileValue(JSON.stringify(rest)), {
    text,
    from: text.length - summaryJson.length,
    to: text.length,
    openItems: 0,
  });
}

const ids = (matches: readonly { kind: string; call?: CallHead }[]): (string | undefined)[] =>
  matches.map((match) => match.call?.id);

describe('a summary held aside', () => {
  it("is read only for a call whose JSON text holds the word: a rare word's search reads none", () => {
    const calls = library(37, 60).calls.map((call, i) =>
      testCall(call.id, {
        ...call,
        summary: {
          overview: i === 41 ? 'Asked about Zanzibar again' : 'Pricing talk',
          keyPoints: ['Dana / pilot "soon"'],
          decisions: [],
          actionItems: [{ id: 'a1', text: 'Send the deck\nto Dana', done: false }],
          followUps: [],
          followUpEmail: 'Hi,\n\nThanks',
          generatedAt: new Date(Date.UTC(2025, 0, 1)),
        },
      }),
    );
    const heads = calls.map((call) => headWithSummaryAside(call, JSON.stringify(call.summary)));
    expect(ids(new QuickFind().matchMeetings('zanzibar', heads, []))).toEqual([calls[41]?.id]);
    expect(heads.filter((head) => summaryApartOf(head) === undefined).map((head) => head.id)).toEqual([calls[41]?.id]);
    expect(new QuickFind().matchMeetings('quorvex', heads, [])).toEqual([]);
    expect(heads.filter((head) => summaryApartOf(head) === undefined)).toHaveLength(1);
  });

  it('finds the same calls as its summary read, however its JSON text is escaped', () => {
    // Letters whose lower case changes length or hangs on the letters around them, the characters JSON
    // escapes, and plain letters that an escape also writes ("\n", "\t", "\b", "\u").
    const unit = fc.constantFrom(
      ...['a', 'n', 't', 'b', 'u', 'I', 'i', 'İ', 'ı', '\u0307', 'Σ', 'σ', 'ς', 'K', '\u212a', 'ß', 'é', 'E\u0301'],
      ...['"', '\\', '/', '\n', '\t', '\b', '\u0001', ' ', '\u2028', '\nΣ', '\bΣ'],
    );
    const text = fc.string({ unit, maxLength: 12 });
    const texts = fc.array(text, { maxLength: 3 });
    const call = fc.record({
      title: text,
      notes: text,
      overview: text,
      keyPoints: texts,
      decisions: texts,
      followUps: texts,
      item: text,
      owner: fc.option(text, { nil: undefined }),
      followUpEmail: text,
    });
    // How the JSON text writes its strings: as JSON.stringify does, with every slash escaped too, or with
    // every character past ASCII (and every "n") escaped as "\u".
    const style = fc.constantFrom('plain', 'slash', 'unicode');
    const escaped = (json: string, how: string): string =>
      how === 'plain'
        ? json
        : how === 'slash'
          ? json.replaceAll('/', '\\/')
          : json.replace(
              /[^\x00-\x7f]|n(?=[^"]*"[,}\]])/g,
              (ch) => `\\u${ch.charCodeAt(0).toString(16).padStart(4, '0')}`,
            );
    // Words taken from the calls' texts (a piece of one of their words, lower-cased), or made up.
    const query = fc.tuple(fc.array(fc.tuple(fc.nat(), fc.nat(), fc.nat()), { minLength: 1, maxLength: 2 }), text);
    fc.assert(
      fc.property(fc.array(call, { minLength: 1, maxLength: 4 }), style, query, (fields, how, [picks, madeUp]) => {
        const records = fields.map((f, i) =>
          testCall(`c${i}`, {
            title: f.title,
            notes: f.notes,
            startedAt: new Date(Date.UTC(2025, 0, 10 - i)),
            summary: {
              overview: f.overview,
              keyPoints: f.keyPoints,
              decisions: f.decisions,
              actionItems: [
                { id: `a${i}`, text: f.item, ...(f.owner === undefined ? {} : { owner: f.owner }), done: false },
              ],
              followUps: f.followUps,
              followUpEmail: f.followUpEmail,
              generatedAt: new Date(Date.UTC(2025, 0, 1)),
            },
          }),
        );
        const jsons = records.map((record) => escaped(JSON.stringify(record.summary), how));
        const aside = records.map((record, i) => headWithSummaryAside(record, jsons[i] as string));
        const read = records.map((record, i) => {
          const head = headWithSummaryAside(record, jsons[i] as string);
          void head.summary;
          return head;
        });
        const words = fields
          .flatMap((f) => [f.title, f.notes, f.overview, ...f.keyPoints, ...f.decisions, f.item, f.owner ?? ''])
          .join(' ')
          .toLocaleLowerCase()
          .split(/\s+/)
          .filter((word) => word !== '');
        const picked = picks.map(([w, from, length]) => {
          const word = words[w % Math.max(1, words.length)] ?? '';
          const at = from % Math.max(1, word.length);
          return word.slice(at, at + 1 + (length % Math.max(1, word.length - at)));
        });
        for (const q of [picked.join(' '), madeUp, `${picked[0] ?? ''}${madeUp}`]) {
          expect(ids(new QuickFind().matchMeetings(q, aside, [])), q).toEqual(
            ids(readingEveryCall(q, read, []).meetings),
          );
        }
      }),
      // A failure prints its seed; NORVU_TEST_SEED replays it.
      { numRuns: 1000, ...(process.env.NORVU_TEST_SEED ? { seed: Number(process.env.NORVU_TEST_SEED) } : {}) },
    );
  });
});
