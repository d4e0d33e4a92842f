// The main window's store of saved calls, the one the views and the other rooms use. It holds no logic of its
// own: the list as shown (listedCalls.ts), the listing and the cold start (callListing.ts, with the reading
// in callListingReads.ts and the head cache in callHeadCacheFiles.ts), whole records (callRecords.ts), the one
// road by which a call's files are written, with the trash (callWrites.ts), and the model's work after a
// call (postCallWork.ts) each keep their own part, and this store ties them together and tells the views.
import type { AnswerCard } from '../knowledge';
import { type ActionItem, callDir, type CallHead, type CallRecord, isSafeCallId } from '../record';
import type { FileStatEntry } from '../../foundation/records';
import type { Paced } from '../../foundation/giveWay';
import { ObservableStore } from '../../foundation/store';
import type { CallFiles } from './callFiles';
import { type GiveWayTo, HeadCacheFiles } from './callHeadCacheFiles';
import { CallListing } from './callListing';
import type { ReadProgress } from './callListingReads';
import { CallRecords } from './callRecords';
import { CallWrites, type ErrorOwner } from './callWrites';
import { ListedCalls } from './listedCalls';
import { PostCallWork } from './postCallWork';
import { noPostCallServices, type PostCallServices } from './postCallServices';

export { CALL_FILE_MOST } from './callRecords';
export type { ReadProgress } from './callListingReads';
export type { ErrorOwner } from './callWrites';

export class CallLibrary extends ObservableStore {
  /** The id of the call the live-call controller still holds; set by the main page. */
  pendingCallID: () => string | undefined = () => undefined;
  readonly summarizing: Set<string>;
  /** Last failure of writing a call's notes, by call id. */
  readonly errors: Map<string, string>;
  readonly draftingCards: Set<string>;
  readonly cardErrors: Map<string, string>;
  /** The cards last read or written per pack, for the call page. */
  readonly packCards: Map<string, AnswerCard[]>;
  readonly saveErrors: Map<string, string>;
  readonly deleting: Set<string>;
  readonly pendingSaves: Map<string, Set<Promise<unknown>>>;
  readonly saveTails: Map<string, Promise<unknown>>;
  readonly queueRecords: Map<string, CallRecord>;
  readonly intended: Map<string, CallRecord>;
  readonly failedSaves: Set<string>;

  private readonly list: ListedCalls;
  private readonly headCache: HeadCacheFiles;
  private readonly wholeRecords: CallRecords;
  private readonly writes: CallWrites;
  private readonly listing: CallListing;
  private readonly postCall: PostCallWork;

  constructor(
    private readonly files: CallFiles,
    services: PostCallServices = noPostCallServices,
  ) {
    super();
    const changed = (): void => this.changed();
    const list = (this.list = new ListedCalls(() => this.hiddenId()));
    const headCache = (this.headCache = new HeadCacheFiles(files));
    const records = (this.wholeRecords = new CallRecords(files, list, {
      stampOf: (head) => headCache.stampOf(head),
      unwritten: (id) => this.writes.unwritten(id),
      writes: () => this.writes.mutationRevision,
      changed,
    }));
    const postCall = (this.postCall = new PostCallWork(
      {
        call: (id) => this.call(id),
        record: (id) => this.record(id),
        update: (id, change) => this.update(id, change),
        showError: (text, owner) => this.writes.showError(text, owner),
        changed,
      },
      services,
    ));
    const writes = (this.writes = new CallWrites(files, list, records, headCache, postCall.errors, changed));
    this.listing = new CallListing(files, list, headCache, records, writes, changed);
    // The store's own face: the parts' collections, the same objects the parts keep.
    this.summarizing = postCall.summarizing;
    this.errors = postCall.errors;
    this.draftingCards = postCall.draftingCards;
    this.cardErrors = postCall.cardErrors;
    this.packCards = postCall.packCards;
    this.saveErrors = writes.saveErrors;
    this.pendingSaves = writes.pendingSaves;
    this.saveTails = writes.saveTails;
    this.queueRecords = writes.queueRecords;
    this.intended = writes.intended;
    this.failedSaves = writes.failedSaves;
    this.deleting = list.deleting;
  }

  /** Every readable saved call's head, newest first; `record(id)` reads a call whole. */
  get calls(): CallHead[] {
    return this.list.calls;
  }
  set calls(calls: CallHead[]) {
    this.list.calls = calls;
  }

  /** Set while the first list is built from call files: how many of them are read. */
  get reading(): ReadProgress | undefined {
    return this.listing.reading;
  }
  set reading(progress: ReadProgress | undefined) {
    this.listing.reading = progress;
  }

  get lastError(): string | undefined {
    return this.writes.lastError;
  }
  get errorOwner(): ErrorOwner | undefined {
    return this.writes.errorOwner;
  }
  get deletionRevision(): number {
    return this.writes.deletionRevision;
  }
  get mutationRevision(): number {
    return this.writes.mutationRevision;
  }

  /** Whether the list holds every call: not while a first start still reads the call files. */
  get listComplete(): boolean {
    return this.listing.listComplete;
  }

  /**
   * While the first list is built (once the calls folder is listed): how many calls it holds so far, and how
   * many it will hold, so that what searches the list can say what it covered.
   */
  get readSoFar(): { listed: number; total: number } | undefined {
    return this.listing.readSoFar;
  }

  get hasPendingEdits(): boolean {
    return this.writes.hasPendingEdits;
  }

  call(id: string): CallHead | undefined {
    return this.list.call(id);
  }

  /** The listed call whole (its lines read from disk when no recent use kept them), or nothing. */
  async record(id: string): Promise<CallRecord | undefined> {
    if (!this.call(id)) return undefined;
    const record = await this.wholeRecords.whole(id, true);
    return this.call(id) ? record : undefined;
  }

  /** Has the head cache's writes wait, before each step, for what `giveWayTo` resolves on (the chat's questions). */
  cacheWritesGiveWayTo(giveWayTo: GiveWayTo): void {
    this.headCache.giveWayTo = giveWayTo;
  }

  /** Settles once the head cache files the last listing or trashing wrote are written (or could not be). */
  get headCacheWritten(): Promise<void> {
    return this.headCache.written;
  }

  /** The size and time of the "call.json" a listed head was read from, while the list shows it as it was read. */
  stampOf(head: CallHead): FileStatEntry | undefined {
    return this.headCache.stampOf(head);
  }

  /** The size of the call's file when it is too large to be read whole here (`CALL_FILE_MOST`), else nothing. */
  tooLargeSize(id: string): number | undefined {
    return this.wholeRecords.tooLargeSize(id);
  }

  /** The listed call whole when it is in memory now (an edit, a recent use), without reading anything. */
  loadedRecord(id: string): CallRecord | undefined {
    return this.call(id) ? this.wholeRecords.loaded(id) : undefined;
  }

  /**
   * The given listed calls whole, in their order, read a few at a time without filling the recent-use cache;
   * each file read run through `pace` when given.
   */
  records(heads: readonly CallHead[], pace?: Paced): Promise<CallRecord[]> {
    return this.wholeRecords.records(heads, pace);
  }

  /**
   * Saves a new or pending call without listing it. A new call whose id already names another
   * folder is given a distinct one; callers go on with the record this resolves to.
   */
  write(record: CallRecord): Promise<CallRecord> {
    return this.writes.write(record);
  }

  publish(record: CallRecord): void {
    this.writes.publish(record);
  }

  update(id: string, change: (current: CallRecord) => CallRecord | undefined, isEdit = false): Promise<boolean> {
    return this.writes.update(id, change, isEdit);
  }

  retryFailedSaves(): Promise<void> {
    return this.writes.retryFailedSaves();
  }

  flushEdits(): Promise<void> {
    return this.writes.flushEdits();
  }

  toggleActionItem(id: string, itemId: string): Promise<void> {
    return this.writes.toggleActionItem(id, itemId);
  }

  setFolder(id: string, folderId: string, on: boolean): Promise<boolean> {
    return this.writes.setFolder(id, folderId, on);
  }

  setNotes(id: string, text: string): Promise<void> {
    return this.writes.setNotes(id, text);
  }

  setTitle(id: string, text: string): Promise<void> {
    return this.writes.setTitle(id, text);
  }

  reveal(id: string): Promise<void> {
    return isSafeCallId(id) ? this.files.revealInExplorer(callDir(id)) : Promise.resolve();
  }

  /** Every open action item of the listed calls (the same array until the list changes). */
  openActionItems(): { record: CallHead; item: ActionItem }[] {
    return this.list.openActionItems();
  }

  /** How many open action items the listed calls hold, counted without gathering them. */
  openActionItemCount(): number {
    return this.list.openActionItemCount();
  }

  /** After a save: the call's notes, then, when they were written, answer cards from the call. */
  async summarize(id: string): Promise<void> {
    if (id === this.hiddenId()) return;
    if (await this.writeNotes(id)) await this.suggestCards(id);
  }

  /** Asks the model for the call's notes and saves them; answers whether notes were written. */
  writeNotes(id: string): Promise<boolean> {
    return this.postCall.writeNotes(id);
  }

  /** Drafts answer cards into the call's pack for the questions its coaching says were missed. */
  suggestCards(id: string): Promise<void> {
    return this.postCall.suggestCards(id);
  }

  /** Reads a pack's cards for the call page. */
  loadCards(pack: string): Promise<void> {
    return this.postCall.loadCards(pack);
  }

  /** The cards of the call's pack drafted from this call and not dismissed: suggested ones first. */
  cardsFrom(record: CallHead): AnswerCard[] {
    return this.postCall.cardsFrom(record);
  }

  /** Approves (no status) or dismisses a card through the pack's save chain. */
  setCardStatus(pack: string, cardId: string, status: 'dismissed' | undefined): Promise<void> {
    return this.postCall.setCardStatus(pack, cardId, status);
  }

  clearError(): void {
    this.writes.clearError();
    this.changed();
  }

  /** Rereads every call; a reload asked for while one runs runs once more after it. */
  reload(): Promise<void> {
    return this.listing.reload();
  }

  trash(id: string): Promise<void> {
    return this.writes.trash(id);
  }

  /** The call the live call still holds, under the folder it is saved in: listed, but not shown. */
  private hiddenId(): string | undefined {
    const id = this.pendingCallID();
    return id === undefined ? undefined : this.writes.folderOf(id);
  }
}
