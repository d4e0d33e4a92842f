// What a question needs of each listed call's head besides its chunks: the terms of its title and of its
// other attendees (which boost every chunk of the call) and those attendees as a question may name them.
// Worked out once per head, as term numbers in one small array: working it out for every call at each
// question took a third of a question's time, and as sets of texts per call, most of its memory.
import { charCount, foldText } from '../../foundation/strings';
import type { CallHead } from '../record';
import { otherAttendees } from '../record';
import { containsWholeAddress, MIN_NAME_TERM } from './callSearch';
import { addTermIds, type TermIds } from './callTermIndex';

/** A call's term numbers, and its other attendees' addresses as a question may name them. */
export interface HeadTerms {
  /**
   * Ascending in three parts: the title's terms; from `split` on, the terms of the other attendees' names
   * and addresses before "@"; from `names` on, those of their names alone (at least 3 code points each).
   */
  ids: readonly number[];
  split: number;
  names: number;
  /** The other attendees' addresses, folded (none empty). */
  emails: readonly string[];
}

/** Whether ids[from … to), ascending, holds the number. */
export function holds(ids: ArrayLike<number>, from: number, to: number, id: number): boolean {
  for (let i = from; i < to; i += 1) {
    const found = ids[i] as number;
    if (found === id) return true;
    if (found > id) return false;
  }
  return false;
}

/** Whether ids[names …], ascending, holds one of the numbers. */
function namesAny(ids: readonly number[], names: number, wanted: readonly number[]): boolean {
  for (const id of wanted) if (holds(ids, names, ids.length, id)) return true;
  return false;
}

/** Whether one of the addresses occurs whole in the folded text. */
function holdsAnAddress(folded: string, emails: readonly string[]): boolean {
  for (const email of emails) if (containsWholeAddress(folded, email)) return true;
  return false;
}

/** Puts the numbers into out[from …), ascending, each once (they are few: no sort's work arrays). */
function addDistinct(numbers: readonly number[], out: number[], from: number): void {
  for (const id of numbers) {
    let at = out.length;
    while (at > from && (out[at - 1] as number) > id) at -= 1;
    if (at > from && out[at - 1] === id) continue;
    out.splice(at, 0, id);
  }
}

const NO_EMAILS: readonly string[] = [];
const NO_TERMS: HeadTerms = { ids: [], split: 0, names: 0, emails: NO_EMAILS };

/**
 * Whether a head may hold one of the terms in its title or other attendees, or an address the query holds;
 * false only when it surely does not. A term of plain ASCII text is a run of its letters and digits
 * lower-cased, or that run less a last "s": it occurs in the text whatever its case. Other text (which
 * folding may change) and an address without "@" (which a query may hold as a word) always may.
 */
function mayHoldTerms(query: string, terms: readonly string[]): (head: CallHead) => boolean {
  // An address the query holds has its "@" there, once folded.
  if (foldText(query).includes('@')) return () => true;
  const escaped = terms.map((term) => term.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'));
  const held = new RegExp([...escaped, '[^\\x00-\\x7f]'].join('|'), 'i');
  return (head) => {
    if (held.test(head.title)) return true;
    for (const attendee of head.event?.attendees ?? []) {
      if (attendee.isMe) continue;
      const email = attendee.email ?? '';
      if (held.test(attendee.name ?? '') || held.test(email)) return true;
      if (!email.includes('@') && email.trim() !== '') return true;
    }
    return false;
  };
}

export class HeadTermsKeeper {
  private readonly byHead = new WeakMap<CallHead, HeadTerms>();
  /** Per term number, whether it is long enough to name someone (1), not (2), or not worked out yet (0). */
  private long = new Uint8Array(1024);
  private readonly scratch: number[] = [];
  /** What working out a head's terms works in, kept from head to head. */
  private readonly work = {
    title: [] as number[],
    attendees: [] as number[],
    names: [] as number[],
    emails: [] as string[],
    ids: [] as number[],
  };

  constructor(private readonly ids: TermIds) {}

  of(head: CallHead): HeadTerms {
    let terms = this.byHead.get(head);
    if (terms) return terms;
    const { title, attendees, names, emails, ids } = this.work;
    title.length = 0;
    attendees.length = 0;
    names.length = 0;
    emails.length = 0;
    ids.length = 0;
    addTermIds(head.title, this.ids, title);
    for (const attendee of otherAttendees(head)) {
      const email = attendee.email ?? '';
      const at = email.indexOf('@');
      this.addLong(attendee.name ?? '', names);
      this.addLong(at < 0 ? email : email.slice(0, at), attendees);
      const folded = foldText(email.trim());
      if (folded !== '') emails.push(folded);
    }
    for (const id of names) attendees.push(id);
    addDistinct(title, ids, 0);
    const split = ids.length;
    addDistinct(attendees, ids, split);
    const named = ids.length;
    addDistinct(names, ids, named);
    // Kept for every listed call: arrays of their exact size, made from the ones worked in.
    terms = { ids: ids.slice(), split, names: named, emails: emails.length > 0 ? emails.slice() : NO_EMAILS };
    this.byHead.set(head, terms);
    return terms;
  }

  /**
   * What a question of these terms needs of the calls' heads: the calls it names (`named`) and each call's
   * terms as far as the question's go (`of`). A head not worked out yet is worked out only when it may hold
   * one of the terms or an address the query holds; one that surely holds none is given no terms for this
   * question. A first question after a start worked out every head (half a second at 100,000 calls), though
   * only a few hold a question's words.
   */
  forQuestion(
    query: string,
    terms: readonly string[],
    calls: readonly CallHead[],
  ): { named: Set<CallHead>; of: (head: CallHead) => HeadTerms } {
    const mayHold = mayHoldTerms(query, terms);
    const asked: CallHead[] = [];
    for (let i = 0; i < calls.length; i += 1) {
      const head = calls[i] as CallHead;
      if (this.byHead.has(head) || mayHold(head)) asked.push(head);
    }
    return { named: this.named(query, terms, asked), of: (head) => this.byHead.get(head) ?? NO_TERMS };
  }

  /**
   * The calls of `calls` the question names: an other attendee's whole address occurs in the query, or a
   * term of their name is one of its terms (`namedAttendeeCalls`).
   */
  named(query: string, terms: readonly string[], calls: readonly CallHead[]): Set<CallHead> {
    // Every call's terms first: a term met only in heads worked out now has no number before.
    for (let i = 0; i < calls.length; i += 1) this.of(calls[i] as CallHead);
    const folded = foldText(query);
    const termIds: number[] = [];
    for (const term of terms) {
      const id = this.ids.find(term);
      if (id !== undefined) termIds.push(id);
    }
    const named = new Set<CallHead>();
    // Plain loops: a question looks at every call, and a closure or two apiece were most of what it left
    // behind for the collector.
    for (let i = 0; i < calls.length; i += 1) {
      const call = calls[i] as CallHead;
      const { ids, names, emails } = this.of(call);
      if (namesAny(ids, names, termIds) || holdsAnAddress(folded, emails)) named.add(call);
    }
    return named;
  }

  /** Adds the text's terms of at least 3 code points. */
  private addLong(text: string, out: number[]): void {
    const terms = this.scratch;
    terms.length = 0;
    addTermIds(text, this.ids, terms);
    for (const id of terms) {
      if (this.long.length <= id) {
        const grown = new Uint8Array(Math.max(id + 1, this.long.length * 2));
        grown.set(this.long);
        this.long = grown;
      }
      if (this.long[id] === 0) this.long[id] = charCount(this.ids.termOf(id)) >= MIN_NAME_TERM ? 1 : 2;
      if (this.long[id] === 1) out.push(id);
    }
  }
}
