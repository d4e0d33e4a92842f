// The model's work on a saved call: its notes, written into the call through the library's write road, then
// answer cards drafted into the call's pack for the questions its coaching says were missed; and the pack's
// cards as the call page shows them, approved or dismissed there.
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
import type { CallHead, CallRecord } from '../record';
import { errorText } from '../../foundation/errorText';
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
import type { ErrorOwner } from './callWrites';
import type { PostCallServices } from './postCallServices';

const CARD_SAVE_FAILED = 'Could not save the answer card: ';

/** What the post-call work asks of the library. */
export interface SavedCalls {
  call(id: string): CallHead | undefined;
  record(id: string): Promise<CallRecord | undefined>;
  update(id: string, change: (current: CallRecord) => CallRecord | undefined): Promise<boolean>;
  showError(text: string, owner: ErrorOwner): void;
  changed(): void;
}

export class PostCallWork {
  readonly summarizing = new Set<string>();
  /** Last failure of writing a call's notes, by call id. */
  readonly errors = new Map<string, string>();
  readonly draftingCards = new Set<string>();
  readonly cardErrors = new Map<string, string>();
  /** The cards last read or written per pack, for the call page. */
  readonly packCards = new Map<string, AnswerCard[]>();

  constructor(
    private readonly calls: SavedCalls,
    private readonly services: PostCallServices,
  ) {}

  /** Asks the model for the call's notes and saves them; answers whether notes were written. */
  async writeNotes(id: string): Promise<boolean> {
    if (this.summarizing.has(id)) return false;
    // Marked at once: a second request while the call is read is ignored too.
    this.summarizing.add(id);
    this.calls.changed();
    const record = await this.calls.record(id);
    const refusal = !record ? NOTES_GONE : !hasNotesMaterial(record) ? NOTES_NOTHING : undefined;
    const client = refusal === undefined ? this.services.makeClient(NOTES_MODEL) : undefined;
    if (!record || !client) {
      this.summarizing.delete(id);
      this.errors.set(id, refusal ?? NOTES_SIGNED_OUT);
      this.calls.changed();
      return false;
    }
    this.errors.delete(id);
    this.calls.changed();
    try {
      const user = notesRequest(record, this.services.profile(), this.services.notesLanguage());
      const notes = parseNotes(await wholeReply(client.stream(notesPrompt, user)), new Date());
      if (!notes) throw new Error(NOTES_UNREADABLE);
      // A cut-off reply is only ever a first draft: it never replaces notes that came back whole.
      let keptEarlier = false;
      const written = await this.calls.update(id, (current) => {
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
      this.calls.changed();
    }
  }

  /** Drafts answer cards into the call's pack for the questions its coaching says were missed. */
  async suggestCards(id: string): Promise<void> {
    const packs = this.services.packs;
    const head = this.calls.call(id);
    const pack = head?.pack;
    if (this.draftingCards.has(id) || !packs || !head || pack === undefined || !packs.packNames.includes(pack)) {
      return;
    }
    // Held from here, so that a second drafting asked while the cards are read is ignored too.
    this.draftingCards.add(id);
    try {
      const record = await this.calls.record(id);
      if (!record) return;
      const questions = missedCardQuestions(record, await packs.cards(pack));
      if (questions.length === 0) return;
      const client = this.services.makeClient(CALL_CARDS_MODEL);
      if (!client) {
        this.cardErrors.set(id, CARDS_SIGNED_OUT);
        return;
      }
      this.cardErrors.delete(id);
      this.calls.changed();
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
      this.calls.changed();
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
    this.calls.changed();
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
      this.calls.showError(CARD_SAVE_FAILED + errorText(error), { kind: 'cards', id: pack });
    }
    this.calls.changed();
  }
}
