// The main window's store of saved calls and the only road by which a call's files are written.
import {
  type AnswerCard,
  CALL_CARDS_MODEL,
  callCardsPrompt,
  callCardsRequest,
  CARDS_SIGNED_OUT,
  draftCards,
  finishCallCards,
  mergeCards,
  missedCardQuestions,
  notesPrompt,
  notesRequest,
  parseNotes,
  wholeReply,
} from '../knowledge';
import type { CallFiles } from './callFiles';
import {
  type ActionItem,
  callDir,
  callHead,
  type CallHead,
  callJsonPath,
  type CallRecord,
  CALLS_DIR,
  callTranscriptPath,
  cloneCall,
  isSafeCallId,
  isWholeRecord,
  type JsonValue,
} from '../record';
import {
  firstHeads,
  HEADS_CACHE_FILE,
  headCachePieces,
  headCacheText,
  parseHeadCache,
  RECENT_HEADS,
  RECENT_HEADS_FILE,
  sameStamp,
  type StampedHead,
} from './callHeadCache';
import { CallRecordCache } from './callRecordCache';
import { callMarkdown } from './callMarkdown';
import {
  hasNotesMaterial,
  mergeNotes,
  NOTES_CUT_OFF,
  NOTES_GONE,
  NOTES_MODEL,
  NOTES_NOTHING,
  NOTES_SIGNED_OUT,
  NOTES_UNREADABLE,
} from './callNotes';
import { noPostCallServices, type PostCallServices } from './postCallServices';
import { errorText } from '../../foundation/errorText';
import { giveWay, workSlices } from '../../foundation/giveWay';
import { insertInOrder, placeOf, sharedPrefix, sortNearlyInOrder } from '../../foundation/sortedList';
import { settledStamp } from '../../foundation/fileStamps';
import type { FileStatEntry } from '../../foundation/records';
import { ObservableStore } from '../../foundation/store';
import { callFileValue, parseCallFile, readCallHead } from './readCallFile';
import { serializeCall } from './serializeCall';

export const BEING_DELETED = 'This call is being deleted.';
export const INVALID_CALL_ID = 'Invalid call ID';
export const EDITS_UNSAVED = 'Some call edits could not be saved. Retry saving before exiting.';
const SAVE_FAILED = 'Could not save the call: ';
const NOTES_FAILED = 'Could not save the notes: ';
const TRASH_FAILED = 'Could not move the call to the trash: ';
const CARD_SAVE_FAILED = 'Could not save the answer card: ';

export type ErrorOwner = { kind: 'call-save' | 'trash' | 'cards'; id: string };
type Change = (current: CallRecord | undefined) => CallRecord | undefined;

/** Progress of reading call files that no cached head stands for, while the first list is built. */
export interface ReadProgress {
  done: number;
  total: number;
}

/** How many call files are read at once: enough to keep the reads flowing, few enough to keep the page answering. */
export const PARALLEL_READS = 8;
/**
 * How many call files one head read asks for, where the adapter reads heads in one call: the program has
 * most often read them ahead, and each answer costs a round trip through the shell's main thread.
 */
const HEAD_BATCH = 96;
/**
 * …or more of them while they are small (short calls), up to about as many bytes as 96 long calls. Each
 * answer costs the page a share of its own besides its heads: 100,000 short calls read in 1,536s took
 * about a tenth less than in 512s; in 2,048s hardly less again, with longer pauses.
 */
const HEAD_BATCH_BYTES = HEAD_BATCH * 128 * 1024;
const HEAD_BATCH_MOST = 1536;
/**
 * Heads asked for at once, at most (a batch always may go): each answer is parsed in a turn of its own
 * after the page's timers, so a few under way keep the page busy without holding it up. At 100,000 short
 * calls four answers under way took about 50 ms less than three, and six no less again, with longer pauses.
 */
const HEADS_IN_FLIGHT = 4 * HEAD_BATCH_MOST;
/** How often the progress is shown anew while call files are read: each showing redraws the window. */
const PROGRESS_EVERY_MS = 250;
/**
 * Newly read calls join the list once they are three times as many as those listed (at least 50, at most
 * `LIST_STEP_MOST`), or every 2 s: a large library is not sorted and drawn again for every few calls read,
 * and each drawing of a longer list costs the page a pause, which grows with the calls that join it.
 */
const LIST_AT_LEAST = 50;
const LIST_GROWTH = 3;
const LIST_EVERY_MS = 2000;
/** A call moved to the trash leaves the head cache this long after the last such move. */
export const HEAD_CACHE_AFTER_TRASH_MS = 60_000;
/** Cached heads join the first list 4,096 at first, then twice as many each time, at most 16,384 at a time. */
const LIST_STEP_FIRST = 4096;
const LIST_STEP_MOST = 16_384;

/**
 * The largest call file read whole into the page. A ten-hour call's file is a few megabytes; one of 20 MB
 * held every window up for seconds (the four views share one web process). A larger call is listed from its
 * head, and its page tells where its file is instead.
 */
export const CALL_FILE_MOST = 16 * 1024 * 1024;

function newestFirst(a: CallHead, b: CallHead): number {
  const byStart = b.startedAt.getTime() - a.startedAt.getTime();
  if (byStart !== 0) return byStart;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

export class CallLibrary extends ObservableStore {
  /** Every readable saved call's head, newest first; `record(id)` reads a call whole. */
  calls: CallHead[] = [];
  /** Set while the first list is built from call files: how many of them are read. */
  reading: ReadProgress | undefined;
  readonly summarizing = new Set<string>();
  /** Last failure of writing a call's notes, by call id. */
  readonly errors = new Map<string, string>();
  readonly draftingCards = new Set<string>();
  readonly cardErrors = new Map<string, string>();
  /** The cards last read or written per pack, for the call page. */
  readonly packCards = new Map<string, AnswerCard[]>();
  lastError: string | undefined;
  errorOwner: ErrorOwner | undefined;
  readonly saveErrors = new Map<string, string>();
  readonly deleting = new Set<string>();
  deletionRevision = 0;
  mutationRevision = 0;
  readonly pendingSaves = new Map<string, Set<Promise<unknown>>>();
  readonly saveTails = new Map<string, Promise<unknown>>();
  readonly queueRecords = new Map<string, CallRecord>();
  readonly intended = new Map<string, CallRecord>();
  readonly failedSaves = new Set<string>();
  /** The id of the call the live-call controller still holds; set by the main page. */
  pendingCallID: () => string | undefined = () => undefined;

  private readonly deletions = new Map<string, Promise<void>>();
  /** Folder chosen for each new call id asked for, so its later saves land in the same one. */
  private readonly newCallClaims = new Map<string, Promise<string>>();
  private readonly newCallFolders = new Map<string, string>();
  private readonly claimedFolders = new Set<string>();
  private reloadTail: Promise<void> = Promise.resolve();
  private nextReload: Promise<void> | undefined;
  private readonly wholeCalls = new CallRecordCache();
  private readonly loading = new Map<string, Promise<CallRecord | undefined>>();
  /** Calls whose file was found larger than `CALL_FILE_MOST` when it was to be read, with its size. */
  private readonly oversized = new Map<string, number>();
  /** The heads as read from their files, with the file stamps they were read at; undefined until the cache is read. */
  private stamped: Map<string, StampedHead> | undefined;
  private firstListBuilt = false;
  /** The list by id, and the open action items, for the list they were made from. */
  private listedById: { calls: CallHead[]; byId: Map<string, CallHead> } | undefined;
  private openItems: OpenItemsOfList | undefined;
  /** The list while it has grown only by heads of the reading under way, from none, and how many. */
  private readGrowth: { calls: CallHead[]; count: number } | undefined;
  /** The list while it holds only the newest heads, listed from their own cache file at the start. */
  private listedRecent: CallHead[] | undefined;
  /** Set when the start found no readable file of the newest heads: it is written with the list. */
  private recentUnread = false;
  /** While the first list is built: how many calls it will hold, once the calls folder is listed. */
  private expectedCount: number | undefined;
  /** The head cache's next write, due a while after a call was moved to the trash. */
  private headCacheWrite: ReturnType<typeof setTimeout> | undefined;

  constructor(
    private readonly files: CallFiles,
    private readonly services: PostCallServices = noPostCallServices,
  ) {
    super();
  }

  /** Whether the list holds every call: not while a first start still reads the call files. */
  get listComplete(): boolean {
    return this.firstListBuilt;
  }

  /**
   * While the first list is built (once the calls folder is listed): how many calls it holds so far, and how
   * many it will hold, so that what searches the list can say what it covered.
   */
  get readSoFar(): { listed: number; total: number } | undefined {
    if (this.firstListBuilt || this.expectedCount === undefined) return undefined;
    const listed = this.calls.length;
    return { listed, total: Math.max(listed, this.expectedCount) };
  }

  get hasPendingEdits(): boolean {
    return this.pendingSaves.size > 0 || this.failedSaves.size > 0;
  }

  call(id: string): CallHead | undefined {
    if (this.deleting.has(id) || id === this.hiddenId()) return undefined;
    return this.listed(id);
  }

  /** The listed call whole (its lines read from disk when no recent use kept them), or nothing. */
  async record(id: string): Promise<CallRecord | undefined> {
    if (!this.call(id)) return undefined;
    const record = await this.wholeRecord(id, true);
    return this.call(id) ? record : undefined;
  }

  /** The size and time of the "call.json" a listed head was read from, while the list shows it as it was read. */
  stampOf(head: CallHead): FileStatEntry | undefined {
    const kept = this.stamped?.get(head.id);
    return kept && kept.head === head ? kept.stamp : undefined;
  }

  /** The size of the call's file when it is too large to be read whole here (`CALL_FILE_MOST`), else nothing. */
  tooLargeSize(id: string): number | undefined {
    const head = this.listed(id);
    const size = (head && this.stampOf(head)?.size) ?? this.oversized.get(id);
    return size !== undefined && size > CALL_FILE_MOST ? size : undefined;
  }

  /** The listed call whole when it is in memory now (an edit, a recent use), without reading anything. */
  loadedRecord(id: string): CallRecord | undefined {
    if (!this.call(id)) return undefined;
    const known = this.intended.get(id) ?? this.queueRecords.get(id) ?? this.wholeCalls.get(id);
    if (known) return known;
    const listed = this.listed(id);
    return listed && isWholeRecord(listed) ? listed : undefined;
  }

  /** The given listed calls whole, in their order, read a few at a time without filling the recent-use cache. */
  async records(heads: readonly CallHead[]): Promise<CallRecord[]> {
    const out: (CallRecord | undefined)[] = new Array(heads.length);
    await inParallel(heads.length, PARALLEL_READS, async (i) => {
      const head = heads[i];
      if (head && this.call(head.id)) out[i] = await this.wholeRecord(head.id, false);
    });
    return out.filter((r): r is CallRecord => r !== undefined);
  }

  /**
   * Saves a new or pending call without listing it. A new call whose id already names another
   * folder is given a distinct one; callers go on with the record this resolves to.
   */
  async write(record: CallRecord): Promise<CallRecord> {
    const copy = cloneCall(record);
    if (!isSafeCallId(copy.id)) throw new Error(INVALID_CALL_ID);
    copy.id = await this.claimNewCallFolder(copy.id);
    return (await this.enqueue(copy.id, () => copy, false, false)) ?? copy;
  }

  publish(record: CallRecord): void {
    const id = this.newCallFolders.get(record.id) ?? record.id;
    // The new call is saved: a later one asking for the same id (another recording, another copy left
    // unsaved) is given a folder of its own rather than this one.
    for (const [requested, folder] of this.newCallFolders) {
      if (folder !== id) continue;
      this.newCallFolders.delete(requested);
      this.newCallClaims.delete(requested);
    }
    if (!isSafeCallId(id) || this.deleting.has(id)) return;
    const placed = id === record.id ? record : { ...record, id };
    this.wholeCalls.set(placed);
    this.place(placed);
    this.changed();
  }

  async update(id: string, change: (current: CallRecord) => CallRecord | undefined, isEdit = false): Promise<boolean> {
    if (id === this.hiddenId()) return false;
    try {
      return (await this.enqueue(id, (current) => current && change(current), isEdit, true)) !== undefined;
    } catch (error) {
      if (!isEdit) {
        this.errors.set(id, NOTES_FAILED + errorText(error));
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
    await this.writesSettled();
    await this.retryFailedSaves();
    await this.writesSettled();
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

  reveal(id: string): Promise<void> {
    return isSafeCallId(id) ? this.files.revealInExplorer(callDir(id)) : Promise.resolve();
  }

  /** Every open action item of the listed calls (the same array until the list changes). */
  openActionItems(): { record: CallHead; item: ActionItem }[] {
    const open = this.openItemsOfList();
    open.items ??= this.visibleCalls().flatMap(
      (record) => record.summary?.actionItems.filter((i) => !i.done).map((item) => ({ record, item })) ?? [],
    );
    return open.items;
  }

  /**
   * How many open action items the listed calls hold: the sidebar asks on every change, and a list of
   * many thousand calls is counted without gathering the items.
   */
  openActionItemCount(): number {
    const before = this.openItems;
    const open = this.openItemsOfList();
    if (open.count === undefined) {
      const hidden = this.hiddenId();
      const countFrom = (calls: CallHead[], from: number): number =>
        openItemCount(calls, from, (id) => id === hidden || this.deleting.has(id));
      // A list that grew (as it does while it is first read) is counted again only past what it shares
      // with the list counted before.
      if (before?.count !== undefined && before.key === open.key) {
        const same = sharedPrefix(before.calls, open.calls);
        open.count = before.count - countFrom(before.calls, same) + countFrom(open.calls, same);
      } else {
        open.count = countFrom(open.calls, 0);
      }
    }
    return open.count;
  }

  /** What is known of the open action items of the list as it stands. */
  private openItemsOfList(): OpenItemsOfList {
    const key = `${this.hiddenId() ?? ''}\n${[...this.deleting].join('\n')}`;
    if (this.openItems?.calls !== this.calls || this.openItems.key !== key) this.openItems = { calls: this.calls, key };
    return this.openItems;
  }

  /** After a save: the call's notes, then, when they were written, answer cards from the call. */
  async summarize(id: string): Promise<void> {
    if (id === this.hiddenId()) return;
    if (await this.writeNotes(id)) await this.suggestCards(id);
  }

  /** Asks the model for the call's notes and saves them; answers whether notes were written. */
  async writeNotes(id: string): Promise<boolean> {
    if (this.summarizing.has(id)) return false;
    // Marked at once: a second request while the call is read is ignored too.
    this.summarizing.add(id);
    this.changed();
    const record = await this.record(id);
    const refusal = !record ? NOTES_GONE : !hasNotesMaterial(record) ? NOTES_NOTHING : undefined;
    const client = refusal === undefined ? this.services.makeClient(NOTES_MODEL) : undefined;
    if (!record || !client) {
      this.summarizing.delete(id);
      this.errors.set(id, refusal ?? NOTES_SIGNED_OUT);
      this.changed();
      return false;
    }
    this.errors.delete(id);
    this.changed();
    try {
      const user = notesRequest(record, this.services.profile(), this.services.notesLanguage());
      const notes = parseNotes(await wholeReply(client.stream(notesPrompt, user)), new Date());
      if (!notes) throw new Error(NOTES_UNREADABLE);
      // A cut-off reply is only ever a first draft: it never replaces notes that came back whole.
      let keptEarlier = false;
      const written = await this.update(id, (current) => {
        if (notes.repaired && current.summary !== undefined) {
          keptEarlier = true;
          return undefined;
        }
        return mergeNotes(current, record, notes);
      });
      if (keptEarlier) this.errors.set(id, NOTES_CUT_OFF);
      return written;
    } catch (error) {
      this.errors.set(id, errorText(error));
      return false;
    } finally {
      this.summarizing.delete(id);
      this.changed();
    }
  }

  /** Drafts answer cards into the call's pack for the questions its coaching says were missed. */
  async suggestCards(id: string): Promise<void> {
    const packs = this.services.packs;
    const head = this.call(id);
    const pack = head?.pack;
    if (this.draftingCards.has(id) || !packs || !head || pack === undefined || !packs.packNames.includes(pack)) {
      return;
    }
    // Held from here, so that a second drafting asked while the cards are read is ignored too.
    this.draftingCards.add(id);
    try {
      const record = await this.record(id);
      if (!record) return;
      const questions = missedCardQuestions(record, await packs.cards(pack));
      if (questions.length === 0) return;
      const client = this.services.makeClient(CALL_CARDS_MODEL);
      if (!client) {
        this.cardErrors.set(id, CARDS_SIGNED_OUT);
        return;
      }
      this.cardErrors.delete(id);
      this.changed();
      const user = callCardsRequest(record, await packs.loadPack(pack), questions);
      const drafted = finishCallCards(await draftCards(client, callCardsPrompt, user), questions, record);
      const saved = await packs.saveCards(pack, (cards) => {
        const merged = mergeCards(drafted, cards);
        return merged.added > 0 ? merged.cards : cards;
      });
      this.packCards.set(pack, saved);
    } catch (error) {
      this.cardErrors.set(id, errorText(error));
    } finally {
      this.draftingCards.delete(id);
      this.changed();
    }
  }

  /** Reads a pack's cards for the call page. */
  async loadCards(pack: string): Promise<void> {
    const packs = this.services.packs;
    if (!packs) return;
    try {
      this.packCards.set(pack, await packs.cards(pack));
    } catch {
      // The call page shows no cards rather than old ones it cannot vouch for.
      this.packCards.delete(pack);
    }
    this.changed();
  }

  /** The cards of the call's pack drafted from this call and not dismissed: suggested ones first. */
  cardsFrom(record: CallHead): AnswerCard[] {
    if (record.pack === undefined) return [];
    const fromCall = (this.packCards.get(record.pack) ?? []).filter(
      (card) => card.fromCallID === record.id && card.status !== 'dismissed',
    );
    return [
      ...fromCall.filter((card) => card.status === 'suggested'),
      ...fromCall.filter((card) => card.status !== 'suggested'),
    ];
  }

  /** Approves (no status) or dismisses a card through the pack's save chain. */
  async setCardStatus(pack: string, cardId: string, status: 'dismissed' | undefined): Promise<void> {
    const packs = this.services.packs;
    if (!packs) return;
    try {
      const saved = await packs.saveCards(pack, (cards) =>
        cards.map((card) => {
          if (card.id !== cardId) return card;
          const { status: _old, ...rest } = card;
          return status === undefined ? rest : { ...rest, status };
        }),
      );
      this.packCards.set(pack, saved);
    } catch (error) {
      this.lastError = CARD_SAVE_FAILED + errorText(error);
      this.errorOwner = { kind: 'cards', id: pack };
    }
    this.changed();
  }

  clearError(): void {
    this.lastError = undefined;
    this.errorOwner = undefined;
    this.changed();
  }

  /** Rereads every call; a reload asked for while one runs runs once more after it. */
  reload(): Promise<void> {
    if (this.nextReload) return this.nextReload;
    const run = this.reloadTail.then(() => {
      this.nextReload = undefined;
      return this.reloadUntilQuiet();
    });
    this.nextReload = run;
    this.reloadTail = run.catch(() => undefined);
    return run;
  }

  trash(id: string): Promise<void> {
    if (!isSafeCallId(id) || this.deleting.has(id) || id === this.hiddenId()) return Promise.resolve();
    const task = this.moveToTrash(id).finally(() => this.deletions.delete(id));
    this.deletions.set(id, task);
    return task;
  }

  private async moveToTrash(id: string): Promise<void> {
    const before = this.calls.find((c) => c.id === id);
    this.deleting.add(id);
    this.deletionRevision += 1;
    this.changed();
    await Promise.allSettled([...(this.pendingSaves.get(id) ?? [])]);
    try {
      await this.files.trash(callDir(id));
      this.calls = this.calls.filter((c) => c.id !== id);
      this.wholeCalls.delete(id);
      if (this.stamped?.delete(id)) this.writeHeadCacheSoon();
      this.errors.delete(id);
      this.intended.delete(id);
      this.failedSaves.delete(id);
      this.resolveSaveError(id);
    } catch (error) {
      const back = this.intended.get(id) ?? (await this.readCall(id)) ?? before;
      this.wholeCalls.delete(id);
      if (back) this.place(back);
      this.lastError = TRASH_FAILED + errorText(error);
      this.errorOwner = { kind: 'trash', id };
    } finally {
      this.deleting.delete(id);
      this.deletionRevision += 1;
      this.changed();
    }
  }

  /** The listed head of this id: one look-up however many calls are listed. */
  private listed(id: string): CallHead | undefined {
    if (this.listedById?.calls !== this.calls) {
      this.listedById = { calls: this.calls, byId: new Map(this.calls.map((head) => [head.id, head])) };
    }
    return this.listedById.byId.get(id);
  }

  /**
   * Adds heads read while the first list is built without going through the whole list, while it holds only
   * heads of this reading (of distinct folders, so never one call twice) and none is hidden or being deleted:
   * read newest first, they belong after the listed calls, or among the last few of them. False, with the
   * list as it was, otherwise.
   */
  private addRead(heads: CallHead[]): boolean {
    const growth = this.readGrowth;
    if (growth?.calls !== this.calls || this.hiddenId() !== undefined || this.deleting.size > 0) return false;
    const before = this.calls;
    const added = sortNearlyInOrder(heads, newestFirst);
    const first = added[0];
    if (first !== undefined) {
      const at = placeOf(this.calls, first, newestFirst);
      this.calls =
        at === this.calls.length
          ? this.calls.concat(added)
          : this.calls.slice(0, at).concat(mergeNewestFirst(this.calls.slice(at), added));
    }
    this.readGrowth = { calls: this.calls, count: growth.count + added.length };
    // The sidebar's count goes on from the one before, with the calls just read still at hand.
    const counted = this.openItems;
    if (counted?.calls === before && counted.count !== undefined) {
      this.openItems = { calls: this.calls, key: counted.key, count: counted.count + openItemCount(added, 0) };
    }
    return true;
  }

  /** Whether the list is exactly these heads, having grown from nothing by them alone as they were read. */
  private grownFromNothingBy(heads: CallHead[]): boolean {
    const growth = this.readGrowth;
    return (
      growth?.calls === this.calls &&
      growth.count === heads.length &&
      this.intended.size === 0 &&
      this.hiddenId() === undefined &&
      this.deleting.size === 0
    );
  }

  private hiddenId(): string | undefined {
    const id = this.pendingCallID();
    return id === undefined ? undefined : (this.newCallFolders.get(id) ?? id);
  }

  private visibleCalls(): CallHead[] {
    const hidden = this.hiddenId();
    return this.calls.filter((c) => !this.deleting.has(c.id) && c.id !== hidden);
  }

  private place(record: CallRecord | CallHead): void {
    if (this.deleting.has(record.id)) return;
    const head = callHead(record);
    // Put in its place rather than the whole list sorted again on every save.
    const calls = this.calls.filter((c) => c.id !== record.id);
    insertInOrder(calls, head, newestFirst);
    this.calls = calls;
  }

  /**
   * The call whole: an edit not yet on disk, the record its queue last wrote, a recently used one, or
   * its file read again. `keep` puts a record read from disk among the recently used.
   */
  private wholeRecord(id: string, keep: boolean): Promise<CallRecord | undefined> {
    const known = this.intended.get(id) ?? this.queueRecords.get(id) ?? this.wholeCalls.get(id);
    if (known) return Promise.resolve(known);
    const listed = this.listed(id);
    if (listed && isWholeRecord(listed)) return Promise.resolve(listed);
    const running = this.loading.get(id);
    if (running) return running;
    const revision = this.mutationRevision;
    const load = this.readCall(id).then((record) => {
      if (this.loading.get(id) === load) this.loading.delete(id);
      // A write that ran meanwhile may have put a newer record on disk than the one read.
      if (record && keep && revision === this.mutationRevision) this.wholeCalls.set(record);
      return record;
    });
    this.loading.set(id, load);
    return load;
  }

  private claimNewCallFolder(requested: string): Promise<string> {
    const known = this.newCallClaims.get(requested);
    if (known) return known;
    const claim = this.freeFolderFor(requested).then((id) => {
      this.newCallFolders.set(requested, id);
      return id;
    });
    this.newCallClaims.set(requested, claim);
    claim.catch(() => {
      if (this.newCallClaims.get(requested) === claim) this.newCallClaims.delete(requested);
    });
    return claim;
  }

  private async freeFolderFor(requested: string): Promise<string> {
    // A listing that fails fails the save: a folder is never assumed to be free.
    const entries = await this.files.listDir(CALLS_DIR);
    const taken = new Set<string>([
      ...entries.map((e) => e.name),
      ...this.calls.map((c) => c.id),
      ...this.saveTails.keys(),
      ...this.intended.keys(),
      ...this.claimedFolders,
    ]);
    let id = requested;
    for (let n = 2; taken.has(id); n += 1) id = `${requested}-${n}`;
    this.claimedFolders.add(id);
    return id;
  }

  private enqueue(id: string, change: Change, isEdit: boolean, publishAfter: boolean): Promise<CallRecord | undefined> {
    if (!isSafeCallId(id)) return Promise.reject(new Error(INVALID_CALL_ID));
    if (this.deleting.has(id)) return Promise.reject(new Error(BEING_DELETED));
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

  private async runStep(
    id: string,
    change: Change,
    isEdit: boolean,
    publishAfter: boolean,
  ): Promise<CallRecord | undefined> {
    const current =
      this.listed(id) !== undefined || this.intended.has(id) || this.queueRecords.has(id)
        ? await this.wholeRecord(id, true)
        : undefined;
    const changed = change(current);
    if (!changed) return undefined;
    // The folder decides the id: a record whose id differed would never be listed again.
    const next = changed.id === id ? changed : { ...changed, id };
    if (isEdit) {
      this.intended.set(id, next);
      this.place(next);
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
        this.lastError = message;
        this.errorOwner = { kind: 'call-save', id };
        this.failedSaves.add(id);
        this.changed();
      }
      throw error;
    }
    this.mutationRevision += 1;
    this.wholeCalls.set(next);
    this.queueRecords.set(id, next);
    this.intended.delete(id);
    this.failedSaves.delete(id);
    this.resolveSaveError(id);
    if (publishAfter) this.place(next);
    this.changed();
    return next;
  }

  private resolveSaveError(id: string): void {
    this.saveErrors.delete(id);
    if (this.errorOwner?.kind !== 'call-save' || this.errorOwner.id !== id) return;
    for (const other of this.failedSaves) {
      const text = this.saveErrors.get(other);
      if (text !== undefined) {
        this.lastError = text;
        this.errorOwner = { kind: 'call-save', id: other };
        return;
      }
    }
    this.lastError = undefined;
    this.errorOwner = undefined;
  }

  private writesSettled(): Promise<void> {
    return this.settled(false);
  }

  private async settled(withDeletions: boolean): Promise<void> {
    for (;;) {
      const running: Promise<unknown>[] = [...this.pendingSaves.values()].flatMap((steps) => [...steps]);
      if (withDeletions) running.push(...this.deletions.values());
      if (running.length === 0) return;
      await Promise.allSettled(running);
    }
  }

  // A pass that overlapped a write or a deletion may hold stale records; it is run again
  // once they have settled rather than dropped.
  private async reloadUntilQuiet(): Promise<void> {
    for (;;) {
      const deletions = this.deletionRevision;
      const mutations = this.mutationRevision;
      const quiet = (): boolean => deletions === this.deletionRevision && mutations === this.mutationRevision;
      // While the first list is built, the calls known so far are listed as they come.
      const partial = this.firstListBuilt
        ? undefined
        : (heads: CallHead[]): void => {
            if (quiet()) this.applyReload(heads, true);
          };
      // The folder is listed while the newest heads are looked up.
      let listing: Promise<unknown[]> | undefined;
      if (partial && this.stamped === undefined) {
        listing = this.listCallFolders();
        const recent = await this.recentHeads();
        if (recent.length > 0) {
          partial(recent);
          if (this.calls.length === recent.length) this.listedRecent = this.calls;
          // The first rows are drawn before the whole cache is read.
          await giveWay();
        }
      }
      const read = await this.readAllHeads(partial, listing);
      if (quiet()) {
        // A call whose file changed is read again when it is next needed whole.
        for (const id of read.reread) if (!this.queueRecords.has(id)) this.wholeCalls.delete(id);
        this.applyReload(read.heads, false);
        this.firstListBuilt = true;
        this.expectedCount = undefined;
        this.stamped = read.stamped;
        if (read.changed || this.recentUnread) void this.writeHeadCache(read.stamped);
        return;
      }
      await this.settled(true);
    }
  }

  private applyReload(heads: CallHead[], partial: boolean): void {
    const hidden = this.hiddenId();
    const shown = (head: CallHead): boolean => !this.deleting.has(head.id) && head.id !== hidden;
    // What the list grew by is known only until the reading it grew by ends.
    const grownBy = !partial && this.grownFromNothingBy(heads);
    if (!partial) {
      this.readGrowth = undefined;
      this.listedRecent = undefined;
    }
    if (grownBy || (!partial && this.listsAsTheyAre(heads, shown))) {
      // As at the end of a first list built while it was read: the list stays the same list, and nothing
      // drawn from it is worked out again.
      this.changed();
      return;
    }
    if (partial && heads.length > 0 && this.calls.length > 0 && this.calls === this.listedRecent) {
      // The whole cache's heads take the place of the newest ones listed from their own file (a call among
      // them whose file changed since is listed again once read): the list grows from nothing.
      this.listedRecent = undefined;
      this.calls = [];
      this.readGrowth = { calls: this.calls, count: 0 };
    }
    if (partial && this.intended.size === 0 && this.addRead(heads)) {
      this.listChanged();
      return;
    }
    const byId = new Map<string, CallHead>();
    for (const head of heads) byId.set(head.id, head);
    for (const [id, record] of this.intended) byId.set(id, callHead(record));
    if (partial) {
      // While the first list is built the listed calls are kept in order and the new ones merged in, so a
      // large library is not sorted again for every batch read.
      const added = newestFirstOrder([...byId.values()].filter(shown));
      this.calls = mergeNewestFirst(
        this.calls.filter((head) => !byId.has(head.id) && shown(head)),
        added,
      );
    } else {
      // The listed heads that stay as they are keep their order; only the others are sorted in.
      const kept = this.calls.filter((head) => byId.get(head.id) === head && shown(head));
      for (const head of kept) byId.delete(head.id);
      const added = newestFirstOrder([...byId.values()].filter(shown));
      this.calls = isNewestFirst(kept) ? mergeNewestFirst(kept, added) : [...kept, ...added].sort(newestFirst);
    }
    this.listChanged();
  }

  private listChanged(): void {
    if (this.firstListBuilt) {
      this.changed();
      return;
    }
    // While the first list is built, merging the calls in and drawing the longer list are each a pause of
    // their own: the list is drawn in a later turn, after whatever waits (input, a redraw).
    void giveWay().then(() => this.changed());
  }

  /**
   * Whether the list holds exactly these heads (the same objects), all shown, in order. The list never holds
   * a call twice, so as many calls, each among the heads, are the heads.
   */
  private listsAsTheyAre(heads: CallHead[], shown: (head: CallHead) => boolean): boolean {
    if (this.intended.size > 0 || heads.length !== this.calls.length) return false;
    const read = new Set(heads);
    if (read.size !== heads.length) return false;
    for (const head of this.calls) if (!shown(head) || !read.has(head)) return false;
    return isNewestFirst(this.calls);
  }

  /**
   * Every call folder's head: from the cache when its "call.json" still has the size and time the head
   * was read at, else from the file (a few at a time, with progress while the first list is built).
   */
  private async readAllHeads(
    partial: ((heads: CallHead[]) => void) | undefined,
    listing: Promise<unknown[]> = this.listCallFolders(),
  ): Promise<{ heads: CallHead[]; stamped: Map<string, StampedHead>; reread: string[]; changed: boolean }> {
    // The cache is read while the folder is listed, and parsed while the call files are looked at.
    const naming = listing.then(callFolderNames);
    const cacheText = this.stamped ? undefined : this.readHeadCacheText(naming.then((names) => names.length));
    // Without a cache there is nothing to compare with: the heads' reader stamps each file as it reads it.
    const mayCompare = async () =>
      this.files.readCallHeads === undefined ||
      (this.stamped ? this.stamped.size > 0 : (await cacheText) !== undefined);
    // When the files were looked at: a stamp taken within a clock step of its file's last change is not kept.
    let statAt = Date.now();
    const stamping = Promise.all([naming, mayCompare()]).then(([names, compare]) => {
      statAt = Date.now();
      return compare
        ? this.files.stat(names.map(callJsonPath)).catch((): (FileStatEntry | undefined)[] => [])
        : undefined;
    });
    if (partial) void naming.then((names) => (this.expectedCount ??= names.length));
    const [known, names] = await Promise.all([this.stamped ?? this.parseHeadCacheText(cacheText), naming]);
    const stampedByReader = known.size === 0 && this.files.readCallHeads !== undefined;
    // Without stamps nothing can be vouched for: every file is read and nothing is cached.
    const stamps = stampedByReader ? [] : ((await stamping) ?? []);

    const stamped = new Map<string, StampedHead>();
    const fromCache: CallHead[] = [];
    const toRead: { name: string; stamp: FileStatEntry | undefined }[] = [];
    const slice = workSlices();
    for (let i = 0; i < names.length; i += 1) {
      // A large library is compared in slices, with turns for the page between them.
      if (i % 1024 === 1023) await slice();
      const name = names[i] as string;
      const stamp = stamps[i];
      if (stamps.length > 0 && stamp === undefined) continue; // no "call.json" in this folder
      const cached = known.get(name);
      if (stamp && cached && sameStamp(cached.stamp, stamp)) {
        stamped.set(name, cached);
        fromCache.push(cached.head);
      } else {
        toRead.push({ name, stamp });
      }
    }
    // The folder is listed in name order, and a call's id begins with its date: read from the end, the
    // newest calls (the first rows) come first, and the list grows at its end; so are the cached heads.
    toRead.reverse();
    fromCache.reverse();
    if (partial) this.expectedCount = fromCache.length + toRead.length;
    this.readGrowth = partial && this.calls.length === 0 ? { calls: this.calls, count: 0 } : undefined;
    if (partial) await listInSteps(fromCache, partial);

    const heads = [...fromCache];
    const progress = partial && toRead.length > 0 ? { done: 0, total: toRead.length } : undefined;
    let unlisted: CallHead[] = [];
    let shown = Date.now();
    let listedAt = shown;
    let listedCount = fromCache.length;
    const nextBatch = this.files.readCallHeads ? headBatches(toRead) : singly(toRead);
    const inFlight = weightGate(HEADS_IN_FLIGHT);
    // Batches are now and then answered out of turn: their heads join the list in the order they were
    // asked for (the newest first), so that the list only grows at its end.
    const answered = new Map<number, CallHead[]>();
    let asked = 0;
    let toList = 0;
    const reading = inWorkers(PARALLEL_READS, async () => {
      for (let items = nextBatch(); items.length > 0; items = nextBatch()) {
        const turn = asked++;
        await inFlight.enter(items.length);
        const readAt = Date.now();
        const read = await this.readHeads(items.map((item) => item.name)).finally(() => inFlight.leave(items.length));
        // Answers come in bursts, all taken in one turn of the page: each is read in a turn of its own.
        if (progress) await giveWay();
        const batch: CallHead[] = [];
        items.forEach((item, i) => {
          const { head, stamp: readStamp } = read[i] ?? {};
          if (!head) return;
          heads.push(head);
          batch.push(head);
          // A head read without a stamp of its own is vouched for by the stamp taken before it was read.
          const stamp = readStamp ?? item.stamp;
          if (stamp && settledStamp(stamp, readStamp ? readAt : statAt)) stamped.set(item.name, { stamp, head });
        });
        nextBatch.read(read);
        answered.set(turn, batch);
        for (let next = answered.get(toList); next; next = answered.get(toList)) {
          answered.delete(toList++);
          for (const head of next) unlisted.push(head);
        }
        if (progress) {
          progress.done += items.length;
          const now = Date.now();
          if (
            unlisted.length >= Math.min(LIST_STEP_MOST, Math.max(LIST_AT_LEAST, LIST_GROWTH * listedCount)) ||
            now - listedAt >= LIST_EVERY_MS
          ) {
            listedAt = now;
            listedCount += unlisted.length;
            partial?.(unlisted);
            unlisted = [];
          }
          if (now - shown >= PROGRESS_EVERY_MS) {
            shown = now;
            this.setReading({ ...progress });
          }
        }
      }
    });
    // The first files are asked for before the progress is drawn, which takes the page a while.
    this.setReading(progress);
    await reading;
    // The last calls read join the list as the progress goes, in one drawing, and in a turn of their own, so
    // that the final merge finds them listed.
    const lastListed = progress !== undefined && unlisted.length > 0;
    if (lastListed) partial?.(unlisted);
    this.setReading(undefined);
    if (lastListed) await giveWay();
    const changed = toRead.length > 0 || stamped.size !== known.size;
    return { heads, stamped, reread: toRead.map((item) => item.name), changed };
  }

  private listCallFolders(): Promise<unknown[]> {
    return this.files.listDir(CALLS_DIR).catch((): unknown[] => []);
  }

  private setReading(progress: ReadProgress | undefined): void {
    if (progress === undefined && this.reading === undefined) return;
    this.reading = progress;
    this.changed();
  }

  /** The head cache's text, in pieces where the adapter gives them; nothing when there is none or it cannot be read. */
  private async readHeadCacheText(calls: Promise<number>): Promise<string | readonly string[] | undefined> {
    try {
      const files = this.files;
      return await (files.readCachePieces
        ? files.readCachePieces(HEADS_CACHE_FILE, calls)
        : files.readCache?.(HEADS_CACHE_FILE, calls));
    } catch {
      return undefined;
    }
  }

  private async parseHeadCacheText(
    text: Promise<string | readonly string[] | undefined> | undefined,
  ): Promise<Map<string, StampedHead>> {
    try {
      return await parseHeadCache(await text);
    } catch {
      return new Map();
    }
  }

  /** The newest cached heads whose call files still have the size and time they were read at. */
  private async recentHeads(): Promise<CallHead[]> {
    if (!this.files.readCache) return [];
    try {
      const recent = [...(await parseHeadCache(await this.files.readCache(RECENT_HEADS_FILE, RECENT_HEADS))).values()];
      this.recentUnread = recent.length === 0;
      if (recent.length === 0) return [];
      const stamps = await this.files.stat(recent.map(({ head }) => callJsonPath(head.id)));
      return recent.flatMap(({ stamp, head }, i) => {
        const now = stamps[i];
        return now && sameStamp(now, stamp) ? [head] : [];
      });
    } catch {
      this.recentUnread = true;
      return [];
    }
  }

  /** Writes the head cache a while after a call left it, once for calls trashed one after another. */
  private writeHeadCacheSoon(): void {
    if (this.headCacheWrite !== undefined) clearTimeout(this.headCacheWrite);
    this.headCacheWrite = setTimeout(() => {
      this.headCacheWrite = undefined;
      if (this.stamped) void this.writeHeadCache(this.stamped);
    }, HEAD_CACHE_AFTER_TRASH_MS);
  }

  private async writeHeadCache(stamped: Map<string, StampedHead>): Promise<void> {
    this.recentUnread = false;
    if (this.headCacheWrite !== undefined) clearTimeout(this.headCacheWrite);
    this.headCacheWrite = undefined;
    try {
      if (!this.files.writeCache) return;
      await this.files.writeCache(HEADS_CACHE_FILE, await headCachePieces(stamped.values()));
      await this.files.writeCache(RECENT_HEADS_FILE, await headCacheText(firstHeads(stamped.values(), newestFirst)));
    } catch {
      // Only a cache: the next start reads the files instead.
    }
  }

  /** The call in its folder, or nothing when the folder holds no readable call of that id. */
  private async readCall(id: string): Promise<CallRecord | undefined> {
    try {
      if (await this.tooLargeToRead(id)) return undefined;
      return callIn(id, await this.files.readText(callJsonPath(id)), parseCallFile);
    } catch {
      return undefined;
    }
  }

  /** Whether the call's file is too large to read whole, by the size it was listed with, else as it is now. */
  private async tooLargeToRead(id: string): Promise<boolean> {
    const head = this.listed(id);
    const size = (head && this.stampOf(head)?.size) ?? (await this.files.stat([callJsonPath(id)]))[0]?.size;
    const tooLarge = size !== undefined && size > CALL_FILE_MOST;
    if (tooLarge !== this.oversized.has(id)) {
      if (tooLarge) this.oversized.set(id, size);
      else this.oversized.delete(id);
      this.changed();
    }
    return tooLarge;
  }

  /**
   * The heads of the calls of these folders, in one read where the adapter can, each with its file's stamp
   * when read so; each nothing when its folder holds no readable call of that id.
   */
  private async readHeads(ids: string[]): Promise<HeadRead[]> {
    if (this.files.readCallHeads) {
      try {
        const read = await this.files.readCallHeads(ids.map(callJsonPath));
        return ids.map((id, i) => {
          const file = read[i];
          if (!file) return {};
          const head =
            'text' in file
              ? callIn(id, file.text, parseHeadText)
              : ownCall(id, () => readCallHead(file.head as JsonValue));
          return { head, stamp: file.stamp };
        });
      } catch {
        // Each file is read whole instead.
      }
    }
    return Promise.all(
      ids.map(async (id) => {
        const record = await this.readCall(id);
        return { head: record && callHead(record) };
      }),
    );
  }
}

/**
 * Heads joining a first list a part at a time, each part drawn in a turn of its own: the whole of a large
 * cache listed at once held the page up for as long as the longer list took to draw.
 */
async function listInSteps(heads: CallHead[], partial: (heads: CallHead[]) => void): Promise<void> {
  let step = LIST_STEP_FIRST;
  for (let at = 0; ; step = Math.min(2 * step, LIST_STEP_MOST)) {
    const part = at === 0 && heads.length <= step ? heads : heads.slice(at, at + step);
    partial(part);
    at += part.length;
    if (at >= heads.length) return;
    await giveWay();
  }
}

/** The open action items of one list of calls, each part made when first asked for. */
interface OpenItemsOfList {
  calls: CallHead[];
  /** The calls hidden or being deleted when it was made. */
  key: string;
  items?: { record: CallHead; item: ActionItem }[];
  count?: number;
}

/** How many open action items the calls from `from` on hold, leaving out those of the calls left out. */
function openItemCount(calls: readonly CallHead[], from: number, leftOut?: (id: string) => boolean): number {
  let count = 0;
  for (let at = from; at < calls.length; at += 1) {
    const { id, summary } = calls[at] as CallHead;
    if (summary === undefined || leftOut?.(id)) continue;
    for (const item of summary.actionItems) if (!item.done) count += 1;
  }
  return count;
}

/** The names of the listed folders that can hold a call, in the listing's order; a plain loop, as a library lists thousands. */
function callFolderNames(entries: unknown[]): string[] {
  const names: string[] = [];
  for (const e of entries) {
    const entry = e as { name?: unknown; isDir?: unknown } | null;
    if (entry?.isDir === true && typeof entry.name === 'string' && isSafeCallId(entry.name)) names.push(entry.name);
  }
  return names;
}

/** A call's head, and its file's stamp as read when the reader gives it. */
interface HeadRead {
  head?: CallHead | undefined;
  stamp?: FileStatEntry;
}

/** The call a folder's file text holds, or nothing when it holds no readable call of that id. */
function callIn<T extends CallHead>(id: string, text: string | undefined, parse: (text: string) => T): T | undefined {
  return text ? ownCall(id, () => parse(text)) : undefined;
}

/** The call read, when it is readable and of that id. */
function ownCall<T extends CallHead>(id: string, read: () => T): T | undefined {
  try {
    const record = read();
    return record.id === id ? record : undefined;
  } catch {
    return undefined;
  }
}

/** A head's text, its lines cut. */
function parseHeadText(text: string): CallHead {
  return readCallHead(callFileValue(text));
}

/** The next files to read, in batches for one head read each; told what each batch read. */
interface Batches<T> {
  (): T[];
  read(read: HeadRead[]): void;
}

/**
 * The files to read in batches for one head read each: a round trip costs about as much as reading a short
 * call, so small files go many at a time. A file of unknown size counts as long as those read so far, or
 * as a long call before any was read.
 */
function headBatches<T extends { stamp: FileStatEntry | undefined }>(items: T[]): Batches<T> {
  let next = 0;
  let readBytes = 0;
  let readFiles = 0;
  const size = (item: T): number =>
    item.stamp?.size ?? (readFiles > 0 ? readBytes / readFiles : HEAD_BATCH_BYTES / HEAD_BATCH);
  const batch = (): T[] => {
    const out: T[] = [];
    let bytes = 0;
    while (next < items.length && bytes < HEAD_BATCH_BYTES && out.length < HEAD_BATCH_MOST) {
      const item = items[next++] as T;
      out.push(item);
      bytes += size(item);
    }
    return out;
  };
  batch.read = (read: HeadRead[]): void => {
    for (const { stamp } of read) {
      if (!stamp) continue;
      readBytes += stamp.size;
      readFiles += 1;
    }
  };
  return batch;
}

/** One file at a time. */
function singly<T>(items: T[]): Batches<T> {
  let next = 0;
  const batch = (): T[] => (next < items.length ? [items[next++] as T] : []);
  batch.read = (): void => {};
  return batch;
}

function isNewestFirst(heads: readonly CallHead[]): boolean {
  for (let i = 1; i < heads.length; i += 1)
    if (newestFirst(heads[i - 1] as CallHead, heads[i] as CallHead) > 0) return false;
  return true;
}

/** The heads sorted newest first; a list read in that order (the usual case) is only checked. */
function newestFirstOrder(heads: CallHead[]): CallHead[] {
  return isNewestFirst(heads) ? heads : heads.sort(newestFirst);
}

/** Two lists, each newest first, as one. */
function mergeNewestFirst(a: CallHead[], b: CallHead[]): CallHead[] {
  const out: CallHead[] = [];
  let i = 0;
  let j = 0;
  while (i < a.length && j < b.length)
    out.push(newestFirst(a[i] as CallHead, b[j] as CallHead) <= 0 ? (a[i++] as CallHead) : (b[j++] as CallHead));
  while (i < a.length) out.push(a[i++] as CallHead);
  while (j < b.length) out.push(b[j++] as CallHead);
  return out;
}

/** Runs `task(0 … count − 1)` with at most `width` running at once. */
async function inParallel(count: number, width: number, task: (index: number) => Promise<void>): Promise<void> {
  let next = 0;
  const worker = async (): Promise<void> => {
    while (next < count) {
      const index = next;
      next += 1;
      await task(index);
    }
  };
  await inWorkers(Math.min(width, count), worker);
}

/** Runs `worker` `width` times side by side, each taking its work from a shared source until none is left. */
async function inWorkers(width: number, worker: () => Promise<void>): Promise<void> {
  await Promise.all(Array.from({ length: width }, worker));
}

/** Lets pieces of work start while the weight under way stays within `most`; one piece always may. */
function weightGate(most: number): { enter: (weight: number) => Promise<void>; leave: (weight: number) => void } {
  let under = 0;
  const waiting: (() => void)[] = [];
  return {
    async enter(weight) {
      while (under > 0 && under + weight > most) await new Promise<void>((resume) => waiting.push(resume));
      under += weight;
    },
    leave(weight) {
      under -= weight;
      for (const resume of waiting.splice(0)) resume();
    },
  };
}
