// What the user types for a meeting before it is recorded, and for the New note, and how a recording takes
// it. Each listed meeting has drafts of its own: a meeting whose event id is its own keeps its draft under
// that id ("drafts.json" as it always was); instances of one invitation that share an id each keep theirs
// under the id and the start together, so that tomorrow's agenda never shows on today's page. The New note's
// text lives in a file of its own on this device ("new-note.json"), out of reach of any event id.
//
// A recording takes drafts by moving them: `take` gives their text and what was taken, and `settle` lets
// the files go of it once the recording's recovery copy holds it on disk, so the text is always in exactly
// one of the two.
import type { CalendarEvent } from '../record';
import { type DraftsStore, withDraft } from './draftsStore';

/**
 * The key under which earlier versions kept the New note's text in "drafts.json". It is never read as a
 * meeting's draft: an event with this id keeps its draft under the id and the start.
 */
export const LEGACY_NOTE_KEY = 'norvu:new-note';
/** The one member of "new-note.json". */
const NOTE_KEY = 'text';

/** What a recording took from the drafts: entries of "drafts.json" by key, and the New note's text. */
export interface TakenDrafts {
  drafts: Record<string, string>;
  note?: string;
}

/** The key of one instance of a meeting whose id other listed meetings share. */
export function instanceKey(event: Pick<CalendarEvent, 'id' | 'start'>): string {
  return JSON.stringify([event.id, event.start.toISOString()]);
}

/** The event id and start an instance key names, or nothing for a plain event id. */
export function parseInstanceKey(key: string): { id: string; start: string } | undefined {
  if (!key.startsWith('[')) return undefined;
  try {
    const value: unknown = JSON.parse(key);
    if (!Array.isArray(value) || value.length !== 2) return undefined;
    const [id, start] = value as unknown[];
    return typeof id === 'string' && typeof start === 'string' ? { id, start } : undefined;
  } catch {
    return undefined;
  }
}

/** Whether an event id can name its own draft: it is neither the New note's old key nor an instance key. */
const plainKeyAllowed = (id: string): boolean => id !== LEGACY_NOTE_KEY && parseInstanceKey(id) === undefined;

const sameStart = (a: CalendarEvent, b: CalendarEvent): boolean => a.start.getTime() === b.start.getTime();

/** What a recording needs of the drafts. */
export type DraftMoves = Pick<MeetingDrafts, 'take' | 'settle' | 'giveBack'>;

export class MeetingDrafts {
  private migrated = false;

  constructor(
    /** "drafts.json" */
    readonly meetings: DraftsStore,
    /** "new-note.json" */
    readonly note: DraftsStore,
    /** The meetings listed now, in start order. */
    private readonly listed: () => readonly CalendarEvent[],
  ) {}

  /**
   * The keys of the drafts that belong to a meeting, the one it writes first. Besides its own key it owns
   * what an earlier listing left for it: its instance key from when its id was shared, and, for the
   * earliest listed instance of an id, the plain id and the instance keys of instances no longer listed.
   */
  keysOf(event: CalendarEvent): string[] {
    const sameId = this.listed().filter((other) => other.id === event.id);
    const shared = sameId.some((other) => !sameStart(other, event));
    const instance = instanceKey(event);
    const own = shared || !plainKeyAllowed(event.id) ? instance : event.id;
    const keys = [own];
    if (own !== instance) keys.push(instance);
    const first = sameId[0];
    if (first === undefined || sameStart(first, event)) {
      if (own !== event.id && plainKeyAllowed(event.id)) keys.push(event.id);
      const listedStarts = new Set(sameId.map((other) => other.start.toISOString()));
      for (const key of Object.keys(this.meetings.notes)) {
        const named = parseInstanceKey(key);
        if (named?.id === event.id && key !== instance && !listedStarts.has(named.start)) keys.push(key);
      }
    }
    return keys;
  }

  /** The meeting's draft: its entries joined, its own first. */
  text(event: CalendarEvent): string {
    return this.keysOf(event).reduce((text, key) => withDraft(text, this.meetings.text(key)), '');
  }

  /** Stores the meeting's draft under its own key; the rest of its entries were shown in it and go. */
  set(event: CalendarEvent, text: string): void {
    if (this.text(event) === text) return;
    const [own, ...rest] = this.keysOf(event);
    this.meetings.set(own as string, text);
    for (const key of rest) this.meetings.remove(key);
  }

  noteText(): string {
    return this.note.text(NOTE_KEY);
  }

  setNote(text: string): void {
    this.note.set(NOTE_KEY, text);
  }

  /** The text a recording takes from a meeting's drafts and, when asked, the New note, with what it took. */
  take(event: CalendarEvent | undefined, note: boolean): { text: string; taken: TakenDrafts } {
    const taken: TakenDrafts = { drafts: {} };
    let text = '';
    for (const key of event ? this.keysOf(event) : []) {
      const draft = this.meetings.text(key);
      if (draft === '') continue;
      // defineProperty: an event id may be "__proto__".
      Object.defineProperty(taken.drafts, key, { value: draft, enumerable: true, writable: true, configurable: true });
      text = withDraft(text, draft);
    }
    const noteText = note ? this.noteText() : '';
    if (noteText !== '') {
      taken.note = noteText;
      text = withDraft(text, noteText);
    }
    return { text, taken };
  }

  /**
   * The recording that took these drafts holds them on disk: each is removed unless it changed since, and
   * the removal is written before this settles. Fails while a drafts file cannot be read.
   */
  async settle(taken: TakenDrafts): Promise<void> {
    await Promise.all([this.meetings.ready(), this.note.ready()]);
    // A file that could not be read may still hold them: it is read again, and until it reads, they stay
    // named where the recording keeps them (what the other file holds goes all the same).
    const holding = [
      ...(Object.keys(taken.drafts).length > 0 ? [this.meetings] : []),
      ...(taken.note !== undefined ? [this.note] : []),
    ];
    await Promise.all(holding.filter((store) => store.unread).map((store) => store.load()));
    const blind = holding.some((store) => store.unread);
    for (const [key, text] of Object.entries(taken.drafts)) {
      if (this.meetings.text(key) === text) this.meetings.remove(key);
    }
    if (taken.note !== undefined && this.noteText() === taken.note) this.setNote('');
    const writes = await Promise.allSettled([this.meetings.flush(), this.note.flush()]);
    for (const write of writes) if (write.status === 'rejected') throw write.reason;
    if (blind) throw new Error('The drafts could not be read');
  }

  /**
   * A start that never became a recording gives back the notes it had: to the meeting it was for, or to
   * the New note. Notes that took the drafts replace them (they hold them, as the user left them); other
   * notes join after them.
   */
  giveBack(event: CalendarEvent | undefined, notes: string, taken: TakenDrafts | undefined): void {
    if (event) {
      const took = taken !== undefined && this.keysOf(event).some((key) => Object.hasOwn(taken.drafts, key));
      this.set(event, took ? notes : withDraft(this.text(event), notes));
    } else {
      this.setNote(taken?.note !== undefined ? notes : withDraft(this.noteText(), notes));
    }
  }

  /**
   * Reads both files. The first time, the New note's text that an earlier version kept in "drafts.json" moves
   * into its own file, unless that file exists already (then the entry came from another device's backup,
   * and stays in "drafts.json" unread).
   */
  async load(): Promise<void> {
    await Promise.all([this.meetings.load(), this.note.load()]);
    if (!this.note.missing || this.migrated) return;
    this.migrated = true;
    const legacy = this.meetings.text(LEGACY_NOTE_KEY);
    this.setNote(withDraft(this.noteText(), legacy));
    // Written even when empty: its presence tells that the move is done.
    this.note.scheduleSave();
    await this.note.flush();
    this.meetings.remove(LEGACY_NOTE_KEY);
  }

  flush(): Promise<void> {
    return Promise.all([this.meetings.flush(), this.note.flush()]).then(() => undefined);
  }
}
