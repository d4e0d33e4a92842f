// The list of saved calls as the views see it: every readable call's head, newest first, which of them are
// being deleted or still held by the live call (and so not shown), one look-up by id however long the
// list, and the open action items the listed calls hold, counted without gathering them.
import { type ActionItem, callHead, type CallHead, type CallRecord, openItemsOf } from '../record';
import { insertInOrder, sharedPrefix } from '../../foundation/sortedList';
import { newestFirst } from './callOrder';

export class ListedCalls {
  /** Every readable saved call's head, newest first. */
  calls: CallHead[] = [];
  readonly deleting = new Set<string>();
  /** The list by id, and the open action items, for the list they were made from. */
  private listedById: { calls: CallHead[]; byId: Map<string, CallHead> } | undefined;
  private openItems: OpenItemsOfList | undefined;

  /** `hiddenId` names the call the live call still holds, listed but not shown. */
  constructor(readonly hiddenId: () => string | undefined) {}

  /** The listed call of this id while it is shown. */
  call(id: string): CallHead | undefined {
    if (this.deleting.has(id) || id === this.hiddenId()) return undefined;
    return this.listed(id);
  }

  /** The listed head of this id: one look-up however many calls are listed. */
  listed(id: string): CallHead | undefined {
    if (this.listedById?.calls !== this.calls) {
      this.listedById = { calls: this.calls, byId: new Map(this.calls.map((head) => [head.id, head])) };
    }
    return this.listedById.byId.get(id);
  }

  /** Whether a head of the list is shown: not being deleted, and not the one the live call holds. */
  shownTest(): (head: CallHead) => boolean {
    const hidden = this.hiddenId();
    return (head) => !this.deleting.has(head.id) && head.id !== hidden;
  }

  /** Puts the call in its place rather than sorting the whole list again on every save. */
  place(record: CallRecord | CallHead): void {
    if (this.deleting.has(record.id)) return;
    const head = callHead(record);
    const calls = this.calls.filter((c) => c.id !== record.id);
    insertInOrder(calls, head, newestFirst);
    this.calls = calls;
  }

  /** Every open action item of the listed calls (the same array until the list changes). */
  openActionItems(): { record: CallHead; item: ActionItem }[] {
    const open = this.openItemsOfList();
    open.items ??= this.calls
      .filter(this.shownTest())
      .flatMap((record) => record.summary?.actionItems.filter((i) => !i.done).map((item) => ({ record, item })) ?? []);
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

  /**
   * The list grew from `before` by the calls `added` (as it does while it is first read, when none is hidden
   * or being deleted): the sidebar's count goes on from the one before, with the added calls still at hand.
   */
  grewBy(before: CallHead[], added: readonly CallHead[]): void {
    const counted = this.openItems;
    if (counted?.calls === before && counted.count !== undefined) {
      this.openItems = { calls: this.calls, key: counted.key, count: counted.count + openItemCount(added, 0) };
    }
  }

  /** What is known of the open action items of the list as it stands. */
  private openItemsOfList(): OpenItemsOfList {
    const key = `${this.hiddenId() ?? ''}\n${[...this.deleting].join('\n')}`;
    if (this.openItems?.calls !== this.calls || this.openItems.key !== key) this.openItems = { calls: this.calls, key };
    return this.openItems;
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
    const head = calls[at] as CallHead;
    if (!leftOut?.(head.id)) count += openItemsOf(head);
  }
  return count;
}
