// The one road by which a call's files are written: one queue per call, each step reading the call as the
// step before left it, writing its "transcript.md" and "call.json", and placing it in the list; an edit is
// shown at once and kept until it is on disk, a failed one is kept to be retried (and named in the
// library's error banner); the trash waits for the call's writes and puts the call back when it fails.
import {
  type ActionItem,
  callDir,
  callJsonPath,
  type CallRecord,
  callTranscriptPath,
  cloneCall,
  isSafeCallId,
} from '../record';
import { errorText } from '../../foundation/errorText';
import type { CallFiles } from './callFiles';
import type { HeadCacheFiles } from './callHeadCacheFiles';
import { callMarkdown } from './callMarkdown';
import type { CallRecords } from './callRecords';
import type { ListedCalls } from './listedCalls';
import { NewCallFolders } from './newCallFolders';
import { serializeCall } from './serializeCall';

export const BEING_DELETED = 'This call is being deleted.';
export const INVALID_CALL_ID = 'Invalid call ID';
export const EDITS_UNSAVED = 'Some call edits could not be saved. Retry saving before exiting.';
const SAVE_FAILED = 'Could not save the call: ';
const NOTES_FAILED = 'Could not save the notes: ';
const TRASH_FAILED = 'Could not move the call to the trash: ';

export type ErrorOwner = { kind: 'call-save' | 'trash' | 'cards'; id: string };
export type Change = (current: CallRecord | undefined) => CallRecord | undefined;

export class CallWrites {
  /** The library's error banner: the last failure, and the call, or the pack, it belongs to. */
  lastError: string | undefined;
  errorOwner: ErrorOwner | undefined;
  readonly saveErrors = new Map<string, string>();
  deletionRevision = 0;
  /** Counts the writes begun and ended: a listing or a read that overlapped one may be stale. */
  mutationRevision = 0;
  readonly pendingSaves = new Map<string, Set<Promise<unknown>>>();
  readonly saveTails = new Map<string, Promise<unknown>>();
  /** The record each call's queue last wrote, while the queue runs. */
  readonly queueRecords = new Map<string, CallRecord>();
  /** Edits shown but not yet on disk. */
  readonly intended = new Map<string, CallRecord>();
  readonly failedSaves = new Set<string>();
  private readonly deletions = new Map<string, Promise<void>>();
  private readonly newCalls: NewCallFolders;

  /** `notesErrors` holds the last failure of writing a call's notes, which a failed save of them sets. */
  constructor(
    private readonly files: CallFiles,
    private readonly list: ListedCalls,
    private readonly records: CallRecords,
    private readonly headCache: HeadCacheFiles,
    private readonly notesErrors: Map<string, string>,
    private readonly changed: () => void,
  ) {
    const inUse = (): string[] => [...list.calls.map((c) => c.id), ...this.saveTails.keys(), ...this.intended.keys()];
    this.newCalls = new NewCallFolders(files, inUse);
  }

  /** The folder a new call asked for under this id is saved in. */
  folderOf(requested: string): string {
    return this.newCalls.folderOf(requested);
  }

  /** The record the road holds for the call: an edit not yet on disk, or what its queue last wrote. */
  unwritten(id: string): CallRecord | undefined {
    return this.intended.get(id) ?? this.queueRecords.get(id);
  }

  get hasPendingEdits(): boolean {
    return this.pendingSaves.size > 0 || this.failedSaves.size > 0;
  }

  /**
   * Saves a new or pending call without listing it. A new call whose id already names another
   * folder is given a distinct one; callers go on with the record this resolves to.
   */
  async write(record: CallRecord): Promise<CallRecord> {
    const copy = cloneCall(record);
    if (!isSafeCallId(copy.id)) throw new Error(INVALID_CALL_ID);
    copy.id = await this.newCalls.claim(copy.id);
    return (await this.enqueue(copy.id, () => copy, false, false)) ?? copy;
  }

  /** Lists a new call once it is saved. */
  publish(record: CallRecord): void {
    const id = this.newCalls.published(record.id);
    if (!isSafeCallId(id) || this.list.deleting.has(id)) return;
    const placed = id === record.id ? record : { ...record, id };
    this.records.keep(placed);
    this.list.place(placed);
    this.changed();
  }

  /** Writes the call of `id` as `change` makes it; resolves to the record written, or nothing when unchanged. */
  enqueue(id: string, change: Change, isEdit: boolean, publishAfter: boolean): Promise<CallRecord | undefined> {
    if (!isSafeCallId(id)) return Promise.reject(new Error(INVALID_CALL_ID));
    if (this.list.deleting.has(id)) return Promise.reject(new Error(BEING_DELETED));
    this.mutationRevision += 1;
    const previous = this.saveTails.get(id) ?? Promise.resolve();
    const step = previous.catch(() => undefined).then(() => this.runStep(id, change, isEdit, publishAfter));

    let running = this.pendingSaves.get(id);
    if (!running) this.pendingSaves.set(id, (running = new Set()));
    const runningSet = running;
    runningSet.add(step);
    this.saveTails.set(id, step);
    // Registered before any caller awaits the step, so the queue state is clean when they resume.
    const settle = (): void => {
      runningSet.delete(step);
      if (runningSet.size === 0 && this.pendingSaves.get(id) === runningSet) this.pendingSaves.delete(id);
      if (this.saveTails.get(id) === step) {
        this.saveTails.delete(id);
        this.queueRecords.delete(id);
      }
    };
    step.then(settle, settle);
    return step;
  }

  async update(id: string, change: (current: CallRecord) => CallRecord | undefined, isEdit: boolean): Promise<boolean> {
    if (id === this.list.hiddenId()) return false;
    try {
      return (await this.enqueue(id, (current) => current && change(current), isEdit, true)) !== undefined;
    } catch (error) {
      if (!isEdit) {
        this.notesErrors.set(id, NOTES_FAILED + errorText(error));
        this.changed();
      }
      return false;
    }
  }

  async retryFailedSaves(): Promise<void> {
    await Promise.all(
      [...this.failedSaves].map((id) => this.update(id, (current) => this.intended.get(id) ?? current, true)),
    );
    this.changed();
  }

  async flushEdits(): Promise<void> {
    await this.settled(false);
    await this.retryFailedSaves();
    await this.settled(false);
    if (this.failedSaves.size > 0) throw new Error(this.lastError ?? EDITS_UNSAVED);
  }

  async toggleActionItem(id: string, itemId: string): Promise<void> {
    await this.update(
      id,
      (r) => {
        if (!r.summary?.actionItems.some((i) => i.id === itemId)) return undefined;
        const flip = (i: ActionItem): ActionItem => (i.id === itemId ? { ...i, done: !i.done } : i);
        return { ...r, summary: { ...r.summary, actionItems: r.summary.actionItems.map(flip) } };
      },
      true,
    );
  }

  setFolder(id: string, folderId: string, on: boolean): Promise<boolean> {
    return this.update(
      id,
      (r) => {
        const folders = r.folders ?? [];
        if (folders.includes(folderId) === on) return undefined;
        const next = on ? [...folders, folderId] : folders.filter((f) => f !== folderId);
        const { folders: _dropped, ...rest } = r;
        return next.length > 0 ? { ...rest, folders: next } : rest;
      },
      true,
    );
  }

  async setNotes(id: string, text: string): Promise<void> {
    await this.update(id, (r) => (r.notes === text ? undefined : { ...r, notes: text }), true);
  }

  async setTitle(id: string, text: string): Promise<void> {
    const title = text.trim();
    if (title === '') return;
    await this.update(id, (r) => (r.title === title ? undefined : { ...r, title }), true);
  }

  showError(text: string, owner: ErrorOwner): void {
    this.lastError = text;
    this.errorOwner = owner;
  }

  clearError(): void {
    this.lastError = undefined;
    this.errorOwner = undefined;
  }

  trash(id: string): Promise<void> {
    if (!isSafeCallId(id) || this.list.deleting.has(id) || id === this.list.hiddenId()) return Promise.resolve();
    const task = this.moveToTrash(id).finally(() => this.deletions.delete(id));
    this.deletions.set(id, task);
    return task;
  }

  /** Once no write (and, if asked, no trashing) is under way, however many were started meanwhile. */
  async settled(withDeletions: boolean): Promise<void> {
    for (;;) {
      const running: Promise<unknown>[] = [...this.pendingSaves.values()].flatMap((steps) => [...steps]);
      if (withDeletions) running.push(...this.deletions.values());
      if (running.length === 0) return;
      await Promise.allSettled(running);
    }
  }

  private async runStep(
    id: string,
    change: Change,
    isEdit: boolean,
    publishAfter: boolean,
  ): Promise<CallRecord | undefined> {
    const current =
      this.list.listed(id) !== undefined || this.intended.has(id) || this.queueRecords.has(id)
        ? await this.records.whole(id, true)
        : undefined;
    const changed = change(current);
    if (!changed) return undefined;
    // The folder decides the id: a record whose id differed would never be listed again.
    const next = changed.id === id ? changed : { ...changed, id };
    if (isEdit) {
      this.intended.set(id, next);
      this.list.place(next);
      this.changed();
    }
    try {
      const markdown = callMarkdown(next);
      const json = serializeCall(next);
      await this.files.writeText(callTranscriptPath(id), markdown);
      await this.files.writeText(callJsonPath(id), json);
    } catch (error) {
      if (isEdit) {
        const message = SAVE_FAILED + errorText(error);
        this.saveErrors.set(id, message);
        this.showError(message, { kind: 'call-save', id });
        this.failedSaves.add(id);
        this.changed();
      }
      throw error;
    }
    this.mutationRevision += 1;
    this.records.keep(next);
    this.queueRecords.set(id, next);
    this.intended.delete(id);
    this.failedSaves.delete(id);
    this.resolveSaveError(id);
    if (publishAfter) this.list.place(next);
    this.changed();
    return next;
  }

  /** The call's save went through: the banner names another failed save, or none. */
  private resolveSaveError(id: string): void {
    this.saveErrors.delete(id);
    if (this.errorOwner?.kind !== 'call-save' || this.errorOwner.id !== id) return;
    for (const other of this.failedSaves) {
      const text = this.saveErrors.get(other);
      if (text !== undefined) {
        this.showError(text, { kind: 'call-save', id: other });
        return;
      }
    }
    this.clearError();
  }

  private async moveToTrash(id: string): Promise<void> {
    const list = this.list;
    const before = list.calls.find((c) => c.id === id);
    list.deleting.add(id);
    this.deletionRevision += 1;
    this.changed();
    await Promise.allSettled([...(this.pendingSaves.get(id) ?? [])]);
    try {
      await this.files.trash(callDir(id));
      list.calls = list.calls.filter((c) => c.id !== id);
      this.records.forget(id);
      this.headCache.forget(id);
      this.notesErrors.delete(id);
      this.intended.delete(id);
      this.failedSaves.delete(id);
      this.resolveSaveError(id);
    } catch (error) {
      const back = this.intended.get(id) ?? (await this.records.read(id)) ?? before;
      this.records.forget(id);
      if (back) list.place(back);
      this.showError(TRASH_FAILED + errorText(error), { kind: 'trash', id });
    } finally {
      list.deleting.delete(id);
      this.deletionRevision += 1;
      this.changed();
    }
  }
}
