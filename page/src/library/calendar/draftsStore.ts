// Notes typed for calendar meetings before they start: "drafts.json", key → text (see meetingDrafts.ts for
// the keys), written whole and compact 400 ms after the last change. The New note's text is kept the same
// way in a file of its own. A file that could not be read is never written over blindly: it is read again
// first (and merged with what was typed), or, when it holds something that is no drafts object, set aside
// byte for byte beside itself.
import type { Adapter } from '../../foundation/adapterTypes';
import { ObservableStore } from '../../foundation/store';
import { DRAFTS_FILE, type JsonValue } from '../record';
import { setAside } from '../lists';

export const DRAFT_SAVE_DELAY_MS = 400;

/** The notes with a draft joined after what they hold already, unless they hold it whole. */
export function withDraft(notes: string, draft: string): string {
  if (draft.trim() === '' || notes.includes(draft)) return notes;
  if (notes.trim() === '') return draft;
  const gap = notes.endsWith('\n\n') ? '' : notes.endsWith('\n') ? '\n' : '\n\n';
  return `${notes}${gap}${draft}`;
}

export type DraftFiles = Pick<Adapter, 'readText' | 'writeText' | 'move'>;
type Drafts = Record<string, string>;

type DraftsRead = { kind: 'read'; notes: Drafts } | { kind: 'unreadable' } | { kind: 'failed'; error: unknown };

function parseDrafts(text: string): Drafts | undefined {
  let value: JsonValue;
  try {
    value = JSON.parse(text) as JsonValue;
  } catch {
    return undefined;
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return undefined;
  const notes: Drafts = {};
  for (const [id, draft] of Object.entries(value)) if (typeof draft === 'string') define(notes, id, draft);
  return notes;
}

// Event ids come from the server; defineProperty keeps one named "__proto__" as a plain member.
function define(target: Drafts, key: string, value: string): void {
  Object.defineProperty(target, key, { value, enumerable: true, writable: true, configurable: true });
}

export class DraftsStore extends ObservableStore {
  notes: Drafts = {};
  timer: ReturnType<typeof setTimeout> | undefined;
  /** Changes not yet written. */
  dirty = false;
  /** The write chain. */
  saving: Promise<void> = Promise.resolve();
  /** Whether the last read found no file (or an empty one). */
  missing = false;
  /** Whether the last look at the file failed: it may hold drafts that `notes` does not. */
  unread = false;
  /** Drafts changed since the file was last read whole, each with its count of changes, for merging into it. */
  private readonly edited = new Map<string, number>();
  private firstLoad: Promise<void> | undefined;

  constructor(
    private readonly files: DraftFiles,
    private readonly path: string = DRAFTS_FILE,
  ) {
    super();
  }

  /** Reads the file once, for work that needs the drafts as stored before anything else reads them. */
  ready(): Promise<void> {
    this.firstLoad ??= this.load();
    return this.firstLoad;
  }

  /** Reads the file, unless typed changes are waiting (they are never replaced by the file). */
  load(): Promise<void> {
    const run = this.readAll();
    this.firstLoad ??= run;
    return run;
  }

  private async readAll(): Promise<void> {
    await this.saving.catch(() => undefined);
    if (this.dirty) return;
    const read = await this.read();
    if (this.dirty) return;
    if (read.kind === 'read') {
      this.notes = read.notes;
      this.edited.clear();
    } else {
      // Drafts start empty; the file is looked at again before anything is written over it.
      this.notes = {};
    }
    this.changed();
  }

  text(eventId: string): string {
    return Object.hasOwn(this.notes, eventId) ? (this.notes[eventId] ?? '') : '';
  }

  set(eventId: string, text: string): void {
    if (this.text(eventId) === text && (text !== '' || !Object.hasOwn(this.notes, eventId))) return;
    const notes = { ...this.notes };
    if (text === '') delete notes[eventId];
    else define(notes, eventId, text);
    this.apply(eventId, notes);
  }

  remove(eventId: string): void {
    if (!Object.hasOwn(this.notes, eventId)) return;
    const notes = { ...this.notes };
    delete notes[eventId];
    this.apply(eventId, notes);
  }

  scheduleSave(): void {
    this.dirty = true;
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = undefined;
      this.flush().catch(() => undefined);
    }, DRAFT_SAVE_DELAY_MS);
  }

  /** Writes waiting changes now; fails with the write's failure (the changes stay waiting). */
  flush(): Promise<void> {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
    const run = this.saving.catch(() => undefined).then(() => this.write());
    this.saving = run;
    return run;
  }

  private apply(eventId: string, notes: Drafts): void {
    this.notes = notes;
    this.edited.set(eventId, (this.edited.get(eventId) ?? 0) + 1);
    this.changed();
    this.scheduleSave();
  }

  private async write(): Promise<void> {
    if (!this.dirty) return;
    this.dirty = false;
    try {
      // The file may have changed under the store since it was read (a backup pull merges another
      // device's drafts into it): only the drafts changed here are written over what it holds now.
      const sent = new Map(this.edited);
      await this.adoptFile();
      await this.files.writeText(this.path, JSON.stringify(this.notes));
      // Drafts changed again while the file was written still have to win over it at the next write.
      for (const [id, count] of sent) if (this.edited.get(id) === count) this.edited.delete(id);
    } catch (error) {
      this.dirty = true;
      throw error;
    }
  }

  /** Before a write: read the file again and take in what it holds beside this store's edits, or set it aside. */
  private async adoptFile(): Promise<void> {
    const read = await this.read();
    if (read.kind === 'failed') throw read.error;
    if (read.kind === 'unreadable') {
      await setAside(this.files, this.path);
    } else {
      const merged = read.notes;
      for (const id of this.edited.keys()) {
        if (Object.hasOwn(this.notes, id)) define(merged, id, this.notes[id] ?? '');
        else delete merged[id];
      }
      this.notes = merged;
      this.changed();
    }
  }

  private async read(): Promise<DraftsRead> {
    let text: string | null | undefined;
    try {
      text = await this.files.readText(this.path);
    } catch (error) {
      this.unread = true;
      return { kind: 'failed', error };
    }
    this.unread = false;
    this.missing = !text || text.trim() === '';
    // A missing or empty file holds no drafts.
    const notes = text && text.trim() !== '' ? parseDrafts(text) : {};
    return notes ? { kind: 'read', notes } : { kind: 'unreadable' };
  }
}
