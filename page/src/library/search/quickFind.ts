// The search palette's quick find: coming meetings and saved calls, people and companies whose
// text holds every word typed. A keystroke must not read every call or every person again: the calls'
// words are kept in a `WordIndex`, and the people and companies met in the order quick find lists them,
// each made once per list of calls and carried on when the list grows at its end; the people's words are
// kept in a `WordIndex` of their own. All of it is learnt in the background, a slice at a time, never by
// a keystroke: learning a call's words costs far more than reading it once (100,000 short calls take
// seconds), so a call or person not learnt yet is read by the keystroke that needs it, and the calls are
// learnt newest first, the order they are listed in, so that a query found in the newest calls needs none
// of the others. A keystroke reads such calls for a few milliseconds only: a search that needs more of them
// reads on in the background and the palette shows its matches as they are found.
import {
  type Attendee,
  type CalendarEvent,
  callDigest,
  type CallHead,
  summaryApartOf,
  writeCallDigest,
} from '../record';
import { isMeetingRoomDomain, mailDomain, personalMailDomains } from '../lists';
import { awaitedSlices, beginAwaitedWork, workSlices } from '../../foundation/giveWay';
import { lowerCased, wordFinder } from './wordFinder';
import { sharedPrefix } from '../../foundation/sortedList';
import { grown, type PieceWriter, WordIndex } from './wordIndex';

export type MeetingMatch = { kind: 'event'; event: CalendarEvent } | { kind: 'call'; call: CallHead };

export interface PersonMatch {
  name: string;
  email?: string;
}

export interface PeopleAndCompanies {
  people: PersonMatch[];
  companies: string[];
}

const MAX_MEETINGS = 8;
const MAX_PEOPLE = 4;
const MAX_PEOPLE_UNASKED = 3;
const MAX_COMPANIES = 3;
/**
 * A word whose words list more texts than this (or than an eighth of the calls, a quarter of the people) is in
 * many of them: the calls or people are walked in order and read for it, where a match comes soon, rather
 * than gathered from its lists.
 */
const GATHERED_AT_MOST = 4096;
/**
 * How long the background learning works between turns for the page: a key typed meanwhile waits for the
 * slice to end before the page handles it and draws the answer.
 */
const SLICE_MS = 4;
/**
 * How long a keystroke reads calls not learnt yet at most: the rest are read in the background, and the
 * palette told as matches are found. At 100,000 short calls with the learning held back by the chat's index,
 * a query whose eighth match lay 17,000 calls down read 11,000-17,000 calls at the key: 0.7-1.9 s.
 */
const KEY_READS_MS = 8;
/**
 * How long a search reading on in the background reads in one turn (a quarter of that while the user is
 * typing): the page's other work waits for it meanwhile. At 100,000 short calls right after a start, sharing
 * the page's turns with the chat's index, the summaries' reading and the learning, a rare word's search read
 * for 4-24 ms a turn and took 7-10 s for the 99,000 calls a key left it.
 */
const SEARCH_TURN_MS = 32;
/** How often a search reading on in the background tells the palette how far it has got, matches or not. */
const PROGRESS_TOLD_MS = 250;
/** Calls read between looks at the clock. */
const READS_A_LOOK = 16;
/** Texts of calls no longer listed (edited, removed) kept in the index, beyond which it is made afresh. */
const STALE_AT_MOST = 1024;
/**
 * Calls of equal start looked through for a call of the list before at most: a call not found among them is
 * learnt again (time only), so that a run of many calls of one start costs no more than that each.
 */
const SAME_START_LOOKED_AT_MOST = 64;
/**
 * Calls of a new list looked over in one step of the background learning (their text numbers, found in the list
 * before): at 100,000 calls looking over all of them at once (with each call's event) held the page up 160 ms
 * as the first list completed.
 */
const SCANNED_A_STEP = 2048;

function queryWords(query: string): string[] {
  return query
    .trim()
    .toLocaleLowerCase()
    .split(/\s+/)
    .filter((word) => word !== '');
}

function searchable(texts: readonly (string | undefined)[]): string {
  return lowerCased(texts.filter((part) => part !== undefined).join('\n'));
}

function matchesAll(words: readonly string[], texts: readonly (string | undefined)[]): boolean {
  const text = searchable(texts);
  return words.every((word) => text.includes(word));
}

const attendeeTexts = (attendees: readonly Attendee[]): (string | undefined)[] =>
  attendees.flatMap((attendee) => [attendee.name, attendee.email]);

/** What quick find searches of a call. */
const callParts = (call: CallHead): (string | undefined)[] => [
  call.title,
  ...attendeeTexts(call.event?.attendees ?? []),
  call.notes,
  callDigest(call),
];

/**
 * Characters of the digest's headings and of the marks it puts between its texts ("With: ", "- [x] ",
 * " (owner: ", " <" and the like), and its headings' words, lower-cased for the user's locale when used.
 */
const DIGEST_MARKS = /[\s:\-[\](),<>]/;
const DIGEST_WORDS = 'With Intent Summary Key points Decisions Action items Follow ups My notes x owner due Unknown';

/**
 * Reads a call for every word: its texts as lower-cased for the user's locale. When each word has none of the marks'
 * characters and is in no heading's word, the texts the digest is made of are read rather than the digest
 * (every text meets its neighbours in the digest at a mark, so such a word is in the digest exactly when it is
 * in one of them): making the digest, a string of its pieces joined, took more than reading it.
 */
function callReader(words: readonly string[]): (call: CallHead) => boolean {
  const headings = DIGEST_WORDS.toLocaleLowerCase();
  if (!words.every((word) => !DIGEST_MARKS.test(word) && !headings.includes(word)))
    return (call) => matchesAll(words, callParts(call));
  // One list, filled again for each call read. Each word is looked for in each text: a word has no white
  // space, so it is in the texts joined by line breaks exactly when it is in one of them.
  const texts: (string | undefined)[] = [];
  const finders = words.map(wordFinder);
  const inTexts = (find: (text: string) => boolean): boolean => texts.some((text) => text !== undefined && find(text));
  const jsonShowsWords = words.every((word) => !ESCAPED_OR_BY_CONTEXT.test(word));
  return (call) => {
    texts.length = 0;
    texts.push(call.title, call.notes, call.brief);
    for (const attendee of call.event?.attendees ?? []) texts.push(attendee.name, attendee.email);
    const held = jsonShowsWords ? summaryApartOf(call)?.plainText() : undefined;
    if (held !== undefined) {
      const left = finders.filter((find) => !inTexts(find));
      if (left.length === 0) return true;
      // Not in the summary's JSON text: in none of its texts (`ESCAPED_OR_BY_CONTEXT`), which stay unread.
      if (!left.every((find) => find(held))) return false;
      texts.length = 0;
      pushSummaryTexts(call, texts);
      return left.every(inTexts);
    }
    pushSummaryTexts(call, texts);
    return finders.every(inTexts);
  };
}

function pushSummaryTexts(call: CallHead, texts: (string | undefined)[]): void {
  const summary = call.summary;
  if (!summary) return;
  texts.push(summary.overview);
  for (const list of [summary.keyPoints, summary.decisions, summary.followUps])
    for (const text of list) texts.push(text);
  for (const item of summary.actionItems) texts.push(item.text, item.owner, item.due);
}

/**
 * Characters a word must not have for its absence from a summary's JSON text to show its absence from the
 * summary: those written with a short escape, and the lower-case sigmas, the one letter whose lower case
 * hangs on the letter before it (an escape's letter, "\n", stands where the summary has a line break).
 * A call whose summary is held aside as a JSON text without "\u" escapes is read for such words in that
 * text: each text of the summary stands in it as written but for the characters with a short escape, and
 * between quotes, which like the line breaks between a call's texts end a word and change no letter's lower
 * case, so a word not in the JSON text lower-cased is in none of the summary's texts, and the summary is left
 * unread. Reading (parsing) the summaries held aside was most of a search's time at a start, and a rare word
 * is in none of them.
 */
const ESCAPED_OR_BY_CONTEXT = /["\\/\u0008\u03c2\u03c3]/;

/**
 * Writes the parts of a call's text whose words are learnt, each ended by a line break: a piece of a word is
 * found in a call when it is in one of these. The digest holds the notes, and the other attendees as "Name
 * <address>", whose words contain each of theirs; only the user's own entry is not in it. The head's own
 * strings are handed over as they are, never joined into one.
 */
function writeLearntParts(call: CallHead, write: PieceWriter): void {
  write(call.title);
  write('\n');
  for (const attendee of call.event?.attendees ?? []) {
    if (!attendee.isMe) continue;
    if (attendee.name !== undefined) {
      write(attendee.name);
      write('\n');
    }
    if (attendee.email !== undefined) {
      write(attendee.email);
      write('\n');
    }
  }
  writeCallDigest(call, write);
}

/** A person as quick find lists them, with the lower-cased text their match is judged on. */
interface Person {
  key: string;
  match: PersonMatch;
  text: string;
}

/** The people and the companies of a run of attendees, each once, in the order first met. */
class Met {
  readonly people: Person[] = [];
  readonly byKey = new Map<string, Person>();
  /** Mail domains of attendees other than the user that may be companies, and the user's own domains. */
  readonly domains: string[] = [];
  readonly domainSet = new Set<string>();
  /** Each domain lower-cased for the user's locale, as it is matched. */
  readonly domainTexts = new Map<string, string>();
  readonly own = new Set<string>();

  meet(attendee: Attendee): void {
    if (attendee.isMe) {
      const domain = mailDomain(attendee.email);
      if (domain !== undefined) this.own.add(domain);
      return;
    }
    const key = attendee.email?.toLowerCase() || attendee.name;
    if (key === undefined || key === '') return;
    if (!this.byKey.has(key)) {
      const email = attendee.email || undefined;
      const match: PersonMatch = { name: attendee.name || attendee.email || 'Unknown', ...(email ? { email } : {}) };
      const person = { key, match, text: searchable([match.name, match.email]) };
      this.people.push(person);
      this.byKey.set(key, person);
    }
    const domain = mailDomain(attendee.email);
    if (domain && !personalMailDomains.has(domain) && !isMeetingRoomDomain(domain) && !this.domainSet.has(domain)) {
      this.domains.push(domain);
      this.domainSet.add(domain);
      this.domainTexts.set(domain, lowerCased(domain));
    }
  }
}

/** A list of calls as quick find walks it: newest first, each call's text number, and how far its people are met. */
interface ListState {
  calls: readonly CallHead[];
  newest: readonly CallHead[];
  /** Each call's text number in the calls' index, or -1 while it is not learnt (known up to `scannedUpTo`). */
  texts: Int32Array;
  /** Calls of `newest` learnt, from the first (known once every call is scanned). */
  learntUpTo: number;
  /**
   * Which of the calendar events last asked about (their ids as a JSON text) a call of the list recorded: worked
   * out once for the few events there are, where a set of every call's event was 100,000 strings kept.
   */
  recorded: { asked: string; ids: ReadonlySet<string> } | undefined;
  /** Calls of `newest` whose text numbers are known, from the first. */
  scannedUpTo: number;
  /** The list before, its text numbers all known, while this list's are being looked up in it. */
  before: Carried | undefined;
  met: Met;
  /** Calls of `newest` whose attendees `met` holds, from the first. */
  metUpTo: number;
  /**
   * Where each call's people begin among `met`'s people and domains, for carrying them on to a longer list
   * (known for the first `metUpTo` calls).
   */
  peopleAt: Int32Array;
  domainsAt: Int32Array;
  /** The user's own domains met in the calls before each call: they can only grow, so the count is kept. */
  ownAt: Int32Array;
  ownOrder: string[];
  /** Each person's place in `met.people` plus one, by their number in the people's index (0: not in this list). */
  places: Int32Array<ArrayBuffer>;
  /** People of `met.people` placed so far, from the first. */
  placed: number;
}

/**
 * A list's calls and their text numbers, walked newest first beside a new list's: a call listed in both keeps
 * its number (a call's head is replaced whenever the call changes, so the same head has the same text). `at`:
 * where the walk has got to. Per list rather than per call, which a map from every head kept.
 */
interface Carried {
  newest: readonly CallHead[];
  texts: Int32Array;
  at: number;
}

/** The call's text number in the list before (walked in order, newest first), or -1 when it is not there. */
function carriedText(before: Carried | undefined, head: CallHead): number {
  if (before === undefined) return -1;
  const { newest, texts } = before;
  if (newest[before.at] === head) return texts[before.at++] as number;
  const start = head.startedAt.getTime();
  // Calls that start later are passed: every call after this one in the new list starts no later.
  while (before.at < newest.length && (newest[before.at] as CallHead).startedAt.getTime() > start) before.at += 1;
  for (let k = before.at; k < newest.length && k < before.at + SAME_START_LOOKED_AT_MOST; k += 1) {
    const other = newest[k] as CallHead;
    if (other === head) return texts[k] as number;
    if (other.startedAt.getTime() !== start) break;
  }
  return -1;
}

/**
 * A search of the calls for a query's words, newest first, that may stop and go on later: calls learnt after
 * it began (their text numbers at or past `texts`) are read, as the words looked up do not hold them.
 */
interface CallSearch {
  query: string;
  list: ListState;
  /** Reads a call not learnt (or learnt after the search began) for every word. */
  reads: (call: CallHead) => boolean;
  index: WordIndex;
  limit: number;
  texts: number;
  held: Uint8Array | undefined;
  /** Reads a learnt call for the words its look-up left to read for, when there are any. */
  readsFor: ((call: CallHead) => boolean) | undefined;
  at: number;
  found: CallHead[];
}

const searchDone = (search: CallSearch): boolean =>
  search.found.length >= search.limit || search.at >= search.list.texts.length;

/**
 * Quick find over the saved calls and the calendar. Its answers are those of a plain reading of every call
 * and person; it keeps what it learnt of a list of calls (the lists are replaced, never changed) and of the
 * calls themselves (a call's head is replaced, never changed, when the call changes).
 */
export class QuickFind {
  private words = new WordIndex();
  private list: ListState | undefined;
  /** The text of every person met in a list, by number: a person is looked up by the words of their text. */
  private people = new WordIndex();
  private personText = new WeakMap<Person, number>();
  /** The list the background learning follows, and the learning under way (absent when it is done). */
  private wanted: readonly CallHead[] = [];
  private learning: Promise<void> | undefined;
  /** The palette's last search, kept while it reads on in the background and once done for the same query. */
  private search: CallSearch | undefined;
  private readonly listeners = new Set<(found: boolean) => void>();

  /**
   * `lookUpAtMost` fixes how many texts a word's words may list in all for the word to be looked up rather
   * than read for, and `sliceMs` how long the background learning and a search reading on work between turns
   * for the page (tests take every road on a small library with them); the learning waits for `giveWayTo`
   * before each step (the chat's questions, which it would otherwise share the page with). `keyReadsMs` bounds
   * a keystroke's reading of calls not learnt yet, by the clock `now`.
   */
  constructor(
    private readonly options: {
      lookUpAtMost?: number;
      sliceMs?: number;
      giveWayTo?: () => Promise<void>;
      keyReadsMs?: number;
      now?: () => number;
    } = {},
  ) {}

  /** The calendar events not yet recorded, earliest first, then the saved calls, newest first: 8 at most. */
  matchMeetings(query: string, calls: readonly CallHead[], events: readonly CalendarEvent[]): MeetingMatch[] {
    return this.meetings(query, calls, events, Infinity);
  }

  /**
   * `matchMeetings` as a keystroke asks it: calls not learnt yet are read for a few milliseconds at most, and
   * a search cut short goes on in the background, a slice at a time, telling `subscribe`'s listeners as it
   * finds more; asked again for the same query, it answers what has been found so far.
   */
  findMeetings(query: string, calls: readonly CallHead[], events: readonly CalendarEvent[]): MeetingMatch[] {
    return this.meetings(query, calls, events, this.options.keyReadsMs ?? KEY_READS_MS);
  }

  /**
   * How far the palette's search for the query over these calls has read, while it is cut short: calls at
   * and past `searched` (newest first) are not searched yet. Nothing once it has its whole answer (every
   * call read, or as many matches as are shown), or when no search of the calls was needed.
   */
  searchedSoFar(query: string, calls: readonly CallHead[]): { searched: number; total: number } | undefined {
    const search = this.search;
    if (!search || search.query !== queryWords(query).join(' ') || search.list.calls !== calls) return undefined;
    if (searchDone(search)) return undefined;
    return { searched: search.at, total: search.list.newest.length };
  }

  /**
   * Calls `listener` whenever a search cut short finds more or ends (or must be asked again), with true, and
   * with false when it has only read on a while; answers the unsubscribe.
   */
  subscribe(listener: (found: boolean) => void): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  private meetings(
    query: string,
    calls: readonly CallHead[],
    events: readonly CalendarEvent[],
    readsMs: number,
  ): MeetingMatch[] {
    const words = queryWords(query);
    if (words.length === 0) return [];
    const list = this.scannedListOf(calls);
    const recorded = recordedAmong(list, events);
    const found: MeetingMatch[] = [...events]
      .filter((event) => !recorded.has(event.id))
      .sort((a, b) => a.start.getTime() - b.start.getTime())
      .filter((event) => matchesAll(words, [event.title, ...attendeeTexts(event.attendees)]))
      .map((event): MeetingMatch => ({ kind: 'event', event }))
      .slice(0, MAX_MEETINGS);
    if (found.length < MAX_MEETINGS) {
      const limit = MAX_MEETINGS - found.length;
      let search = this.search;
      const key = words.join(' ');
      const kept =
        search?.query === key && search.list === list && search.limit === limit && search.index === this.words;
      if (readsMs === Infinity || !search || !kept) {
        search = this.callSearch(words, list, limit);
        this.readOn(search, this.now() + readsMs);
        if (readsMs !== Infinity) {
          this.search = search;
          if (!searchDone(search)) void this.readRest(search);
        }
      }
      for (const call of search.found) found.push({ kind: 'call', call });
    } else if (readsMs !== Infinity) {
      // The events fill the answer: no search of the calls is under way for it.
      this.search = undefined;
    }
    return found;
  }

  /** The people met (or about to be met) and their companies that match every word typed. */
  matchPeopleAndCompanies(
    query: string,
    calls: readonly CallHead[],
    events: readonly CalendarEvent[],
  ): PeopleAndCompanies {
    const words = queryWords(query);
    const list = this.scannedListOf(calls);
    const met = this.metIn(list, list.newest.length);
    // The attendees of the events not yet recorded come before every call's.
    const coming = new Met();
    const recorded = recordedAmong(list, events);
    for (const event of [...events]
      .filter((e) => !recorded.has(e.id))
      .sort((a, b) => a.start.getTime() - b.start.getTime())) {
      for (const attendee of event.attendees) coming.meet(attendee);
    }
    const matches = (text: string): boolean => words.every((word) => text.includes(word));
    const limit = words.length === 0 ? MAX_PEOPLE_UNASKED : MAX_PEOPLE;
    const people: PersonMatch[] = [];
    for (const person of coming.people) {
      if (people.length >= limit) break;
      if (matches(person.text)) people.push(person.match);
    }
    for (const person of this.peopleMatching(words, list)) {
      if (people.length >= limit) break;
      if (!coming.byKey.has(person.key)) people.push(person.match);
    }
    const companies: string[] = [];
    const isOwn = (domain: string): boolean => coming.own.has(domain) || met.own.has(domain);
    for (const domain of [...coming.domains, ...met.domains.filter((d) => !coming.domainSet.has(d))]) {
      if (companies.length >= MAX_COMPANIES) break;
      const text = coming.domainTexts.get(domain) ?? met.domainTexts.get(domain) ?? domain;
      if (!isOwn(domain) && matches(text)) companies.push(domain);
    }
    return { people, companies };
  }

  /**
   * Learns the list's people and calls ahead of the keystrokes, a slice at a time with turns for the page
   * between them, and follows the list it was last given: resolves once that list is learnt.
   */
  prepare(calls: readonly CallHead[]): Promise<void> {
    this.wanted = calls;
    this.learning ??= this.learnWanted();
    return this.learning;
  }

  private async learnWanted(): Promise<void> {
    const slice = workSlices(this.options.sliceMs ?? SLICE_MS);
    // Left as soon as the last list asked for is learnt, so that a list asked for later starts anew.
    try {
      await this.learnUntilDone(slice);
    } finally {
      this.learning = undefined;
    }
  }

  private async learnUntilDone(slice: () => Promise<void>): Promise<void> {
    for (;;) {
      await slice();
      if (this.options.giveWayTo) await this.options.giveWayTo();
      const list = this.listOf(this.wanted);
      const { newest } = list;
      if (list.scannedUpTo < newest.length) {
        this.scan(list, Math.min(list.scannedUpTo + SCANNED_A_STEP, newest.length));
      } else if (list.metUpTo < newest.length || list.placed < list.met.people.length) {
        // People first: every query with words needs all of them, and they take far less than the words.
        this.metIn(list, Math.min(list.metUpTo + 256, newest.length));
        this.placePeople(list);
        // The words met are joined for searching as they come, so that the first keystroke does not.
        this.people.joinNewWords();
      } else if (list.learntUpTo < newest.length) {
        for (const end = Math.min(list.learntUpTo + 8, newest.length); list.learntUpTo < end; list.learntUpTo += 1) {
          const at = list.learntUpTo;
          if ((list.texts[at] as number) < 0) list.texts[at] = this.learn(newest[at] as CallHead);
        }
        this.words.joinNewWords();
      } else if (!this.words.joinNewWords() && !this.words.gatherRecent() && !this.people.joinNewWords()) {
        // Learnt, and the words met since joined, and the last texts' words gathered, for searching now
        // rather than at every keystroke.
        return;
      }
    }
  }

  private now(): number {
    return (this.options.now ?? (() => performance.now()))();
  }

  /** A search for up to `limit` calls, newest first, whose text holds every word: none read yet. */
  private callSearch(words: readonly string[], list: ListState, limit: number): CallSearch {
    const texts = this.words.texts;
    const { holding, readFor } = this.words.lookUp(
      words,
      this.options.lookUpAtMost ?? Math.max(GATHERED_AT_MOST, texts / 8),
      2 * texts,
    );
    const held = holding && new Uint8Array(texts);
    for (const text of holding ?? []) (held as Uint8Array)[text] = 1;
    return {
      query: words.join(' '),
      list,
      reads: callReader(words),
      index: this.words,
      limit,
      texts,
      held,
      readsFor: readFor.length > 0 ? callReader(readFor) : undefined,
      at: 0,
      found: [],
    };
  }

  /** Reads on through the calls until the search is done or the clock passes `until`; those not learnt are read. */
  private readOn(search: CallSearch, until: number): void {
    const { list, reads, held, readsFor, texts } = search;
    for (let read = 0; !searchDone(search); search.at += 1) {
      const at = search.at;
      const learnt = list.texts[at] as number;
      const call = list.newest[at] as CallHead;
      if (learnt < 0 || learnt >= texts) {
        if (reads(call)) search.found.push(call);
        if (++read % READS_A_LOOK === 0 && this.now() >= until) {
          search.at += 1;
          return;
        }
        continue;
      }
      if (held && held[learnt] !== 1) continue;
      if (readsFor !== undefined && !readsFor(call)) continue;
      search.found.push(call);
    }
  }

  /**
   * Reads on through a search cut short, a slice at a time, while it is the palette's search and its list and
   * words are still those quick find holds; the listeners are told of each match found and of its end, and
   * when the list or the words changed under it, so that the palette asks again rather than keep a part of an
   * answer. The user waits for it: until it ends, the page's background work (the learning among it) waits,
   * and it gives way to input and drawing alone.
   */
  private async readRest(search: CallSearch): Promise<void> {
    const held = (): boolean => this.list === search.list && this.words === search.index;
    const end = beginAwaitedWork();
    const slices = awaitedSlices(SEARCH_TURN_MS);
    let told = this.now();
    try {
      while (this.search === search && !searchDone(search)) {
        await slices.turn();
        if (this.search !== search) return;
        if (!held()) {
          this.search = undefined;
          for (const listener of this.listeners) listener(true);
          return;
        }
        const before = search.found.length;
        this.readOn(search, this.now() + (this.options.sliceMs ?? slices.budget()));
        const now = this.now();
        const found = search.found.length > before || searchDone(search);
        if (found || now >= told + PROGRESS_TOLD_MS) {
          told = now;
          for (const listener of this.listeners) listener(found);
        }
      }
    } finally {
      end();
    }
  }

  /**
   * The people of the list whose text holds every word, in the order they were met: those who hold the words
   * found in few people's texts are looked up, and only they are read for the others; those not learnt yet
   * (met after the others) are read.
   */
  private *peopleMatching(words: readonly string[], list: ListState): Generator<Person> {
    const { people } = list.met;
    if (words.length === 0) {
      yield* people;
      return;
    }
    // A person's text is short: a word in more than a quarter of them is soon found by reading them in turn.
    const texts = this.people.texts;
    const { holding, readFor } = this.people.lookUp(
      words,
      this.options.lookUpAtMost ?? Math.max(GATHERED_AT_MOST, texts / 4),
      2 * texts,
    );
    const reads = (person: Person): boolean => readFor.every((word) => person.text.includes(word));
    if (holding === undefined) {
      for (const person of people) if (reads(person)) yield person;
      return;
    }
    const places = new Int32Array(holding.length);
    let count = 0;
    for (const text of holding) {
      const place = list.places[text] ?? 0;
      if (place > 0) places[count++] = place - 1;
    }
    for (const place of places.subarray(0, count).sort()) {
      const person = people[place] as Person;
      if (reads(person)) yield person;
    }
    for (let place = list.placed; place < people.length; place += 1) {
      const person = people[place] as Person;
      if (words.every((word) => person.text.includes(word))) yield person;
    }
  }

  /** Numbers the list's people met so far in the people's index, and notes each one's place in the list. */
  private placePeople(list: ListState): void {
    const { people } = list.met;
    for (let place = list.placed; place < people.length; place += 1) {
      const person = people[place] as Person;
      let text = this.personText.get(person);
      if (text === undefined) {
        text = this.people.add([person.text]);
        this.personText.set(person, text);
      }
      if (text >= list.places.length) list.places = grown(list.places, text + 1);
      list.places[text] = place + 1;
    }
    list.placed = people.length;
  }

  private learn(head: CallHead): number {
    return this.words.addPieces((write) => writeLearntParts(head, write));
  }

  /** What quick find knows of this list of calls, worked out from the list before where it can be. */
  private listOf(calls: readonly CallHead[]): ListState {
    if (this.list?.calls === calls) return this.list;
    const before = this.list;
    // Texts of calls no longer listed stay in the index until they are too many.
    if (this.words.texts - calls.length > Math.max(STALE_AT_MOST, calls.length)) this.words = new WordIndex();
    // The list before hands its text numbers on: those it has not looked up yet are looked up now (in the
    // list before it), unless nothing is learnt (or the index was just made afresh).
    let carried: Carried | undefined;
    if (before && this.words.texts > 0) {
      this.scan(before, before.newest.length);
      carried = { newest: before.newest, texts: before.texts, at: 0 };
    }
    const newest = byStartNewestFirst(calls)
      ? calls
      : [...calls].sort((a, b) => b.startedAt.getTime() - a.startedAt.getTime());
    const list: ListState = {
      calls,
      newest,
      texts: new Int32Array(newest.length),
      learntUpTo: newest.length,
      recorded: undefined,
      scannedUpTo: 0,
      before: carried,
      met: new Met(),
      metUpTo: 0,
      peopleAt: new Int32Array(newest.length),
      domainsAt: new Int32Array(newest.length),
      ownAt: new Int32Array(newest.length),
      ownOrder: [],
      places: new Int32Array(0),
      placed: 0,
    };
    if (before) {
      carryPeople(before, list);
      this.carryPlaces(before, list);
    }
    this.list = list;
    return list;
  }

  /** The list with every call scanned, as a keystroke needs it: what the learning has not scanned yet is now. */
  private scannedListOf(calls: readonly CallHead[]): ListState {
    const list = this.listOf(calls);
    this.scan(list, list.newest.length);
    return list;
  }

  /** Looks up the text numbers of the list's first `upTo` calls, from where it had got to. */
  private scan(list: ListState, upTo: number): void {
    const { newest, texts } = list;
    for (let at = list.scannedUpTo; at < upTo; at += 1) {
      const text = carriedText(list.before, newest[at] as CallHead);
      texts[at] = text;
      if (text < 0 && at < list.learntUpTo) list.learntUpTo = at;
    }
    list.scannedUpTo = Math.max(list.scannedUpTo, upTo);
    if (list.scannedUpTo >= newest.length) list.before = undefined;
  }

  /**
   * Carries the places of the people a new list shares with the list before; people of lists no longer
   * listed stay in the people's index until they are too many.
   */
  private carryPlaces(before: ListState, list: ListState): void {
    if (this.people.texts - before.placed > Math.max(STALE_AT_MOST, before.placed)) {
      this.people = new WordIndex();
      this.personText = new WeakMap();
      return;
    }
    const kept = Math.min(before.placed, list.met.people.length);
    list.places = before.places.slice();
    for (const person of before.met.people.slice(kept, before.placed)) {
      const text = this.personText.get(person);
      if (text !== undefined) list.places[text] = 0;
    }
    list.placed = kept;
  }

  /** The people of the list's first `upTo` calls (newest first), met from where the list had got to. */
  private metIn(list: ListState, upTo: number): Met {
    const { met } = list;
    for (let at = list.metUpTo; at < upTo; at += 1) {
      list.peopleAt[at] = met.people.length;
      list.domainsAt[at] = met.domains.length;
      list.ownAt[at] = list.ownOrder.length;
      for (const attendee of list.newest[at]?.event?.attendees ?? []) {
        const owned = met.own.size;
        met.meet(attendee);
        if (met.own.size > owned) list.ownOrder.push(mailDomain(attendee.email) as string);
      }
    }
    list.metUpTo = Math.max(list.metUpTo, upTo);
    return met;
  }
}

/**
 * Carries the people met in the calls a new list shares from its start with the list before (a list read
 * newest first grows at its end) into the new list, so that only the calls after them are met again.
 */
function carryPeople(before: ListState, list: ListState): void {
  const shared = Math.min(sharedPrefix(before.newest, list.newest), before.metUpTo);
  if (shared === 0) return;
  const { met } = list;
  const whole = shared === before.metUpTo;
  const people = whole ? before.met.people.length : (before.peopleAt[shared] as number);
  const domains = whole ? before.met.domains.length : (before.domainsAt[shared] as number);
  const own = whole ? before.ownOrder.length : (before.ownAt[shared] as number);
  for (const person of before.met.people.slice(0, people)) {
    met.people.push(person);
    met.byKey.set(person.key, person);
  }
  for (const domain of before.met.domains.slice(0, domains)) {
    met.domains.push(domain);
    met.domainSet.add(domain);
    met.domainTexts.set(domain, before.met.domainTexts.get(domain) ?? domain);
  }
  for (const domain of before.ownOrder.slice(0, own)) {
    list.ownOrder.push(domain);
    met.own.add(domain);
  }
  list.peopleAt.set(before.peopleAt.subarray(0, shared));
  list.domainsAt.set(before.domainsAt.subarray(0, shared));
  list.ownAt.set(before.ownAt.subarray(0, shared));
  list.metUpTo = shared;
}

/** The ids of the events that a call of the list recorded, worked out once for each set of events asked about. */
function recordedAmong(list: ListState, events: readonly CalendarEvent[]): ReadonlySet<string> {
  const asked = JSON.stringify(events.map((event) => event.id));
  if (list.recorded?.asked === asked) return list.recorded.ids;
  const wanted = new Set(events.map((event) => event.id));
  const ids = new Set<string>();
  if (wanted.size > 0) {
    for (const head of list.newest) {
      const id = head.event?.id;
      if (id !== undefined && wanted.has(id)) ids.add(id);
    }
  }
  list.recorded = { asked, ids };
  return ids;
}

/** Whether the calls are newest first by their start (as the library lists them). */
function byStartNewestFirst(calls: readonly CallHead[]): boolean {
  for (let at = 1; at < calls.length; at += 1) {
    if ((calls[at - 1] as CallHead).startedAt.getTime() < (calls[at] as CallHead).startedAt.getTime()) return false;
  }
  return true;
}
