// The answer-card editor of the knowledge page, and the one road by which a pack's
// "cards.json" is written: one save chain per pack, each step starting from the freshest cards.
import { type AnswerCard, isApproved, newCard, readCardsText, serializeCards } from './answerCards';
import { packCardsPath } from '../record';
import { errorText } from '../../foundation/errorText';
import { ObservableStore } from '../../foundation/store';
import { INVALID_PACK_NAME, isSafeComponent, type KnowledgeFiles, readFile, setAside } from '../lists';

export const CARD_SAVE_DELAY_MS = 400;

/** Cards not yet on disk: waiting for their delay, or failed. */
export interface PendingCards {
  cards: AnswerCard[];
  timer?: ReturnType<typeof setTimeout>;
  error?: string;
}

export type CardsChange = (cards: AnswerCard[]) => AnswerCard[];
type PackCards = { ok: true; cards: AnswerCard[] } | { ok: false; problem: string };

export const cardsReadError = (pack: string, problem: string): string => `Could not read cards for ${pack}: ${problem}`;
export const cardsSaveError = (pack: string, problem: string): string => `Could not save cards for ${pack}: ${problem}`;

export class CardEditor extends ObservableStore {
  editingPack: string | undefined;
  editorCards: AnswerCard[] = [];
  cardsReady = false;
  focusCards = false;
  buildingCardsFor: string | undefined;
  cardsError: string | undefined;
  cardsStatus: string | undefined;
  loadRevision = 0;
  readonly pending = new Map<string, PendingCards>();
  /** Each pack's running save chain; it never rejects, so waiting on it is safe. */
  readonly work = new Map<string, Promise<void>>();
  /**
   * Packs whose "cards.json" could not be read, with the reason. Their file is left as it is
   * (a save would replace the user's cards with whatever the page happens to hold) until a
   * read succeeds again or the user sets the file aside.
   */
  readonly unreadableCards = new Map<string, string>();

  constructor(protected readonly files: KnowledgeFiles) {
    super();
  }

  get suggestedCards(): AnswerCard[] {
    return this.editorCards.filter((card) => card.status === 'suggested');
  }

  get approvedCount(): number {
    return this.editorCards.filter(isApproved).length;
  }

  async openCards(pack: string, focus = false): Promise<void> {
    const revision = ++this.loadRevision;
    this.editingPack = pack;
    this.editorCards = [];
    this.cardsReady = false;
    this.cardsError = undefined;
    this.cardsStatus = undefined;
    if (focus) this.focusCards = true;
    this.changed();
    const waiting = this.pending.get(pack);
    let cards = waiting?.cards;
    if (!cards) {
      const read = await this.readPackCards(pack);
      if (revision !== this.loadRevision) return;
      if (!read.ok) {
        // Not ready: an edit now would be saved over the cards the file really holds.
        this.cardsError = cardsReadError(pack, read.problem);
        this.changed();
        return;
      }
      cards = read.cards;
    }
    this.editorCards = cards;
    this.cardsReady = true;
    this.cardsError = waiting?.error;
    this.changed();
  }

  /** Queued behind the pack's running chain; answers the cards as written (or as found). */
  saveCards(pack: string, change?: CardsChange): Promise<AnswerCard[]> {
    return this.enqueue(pack, () => this.saveStep(pack, change));
  }

  async flush(): Promise<void> {
    const tried = new Set<PendingCards>();
    const failures: unknown[] = [];
    for (;;) {
      for (const [pack, entry] of this.pending) {
        if (tried.has(entry)) continue;
        tried.add(entry);
        if (entry.timer !== undefined) clearTimeout(entry.timer);
        entry.timer = undefined;
        this.saveCards(pack).catch((error: unknown) => failures.push(error));
      }
      if (this.work.size === 0) break;
      await Promise.all([...this.work.values()]);
    }
    if (failures.length > 0) throw failures[0];
  }

  setCards(cards: AnswerCard[]): void {
    const pack = this.editingPack;
    if (!this.cardsReady || pack === undefined) return;
    this.editorCards = cards;
    this.cardsError = undefined;
    const before = this.pending.get(pack);
    if (before?.timer !== undefined) clearTimeout(before.timer);
    const entry: PendingCards = { cards };
    entry.timer = setTimeout(() => {
      entry.timer = undefined;
      // A failure is shown in the editor and stays pending for the next save or flush.
      this.saveCards(pack).catch(() => undefined);
    }, CARD_SAVE_DELAY_MS);
    this.pending.set(pack, entry);
    this.changed();
  }

  updateCard(id: string, fields: Partial<Omit<AnswerCard, 'id'>>): void {
    this.setCards(this.editorCards.map((card) => (card.id === id ? { ...card, ...fields } : card)));
  }

  approveCard(id: string): void {
    this.setCards(this.editorCards.map((card) => (card.id === id ? withoutStatus(card) : card)));
  }

  dismissCard(id: string): void {
    this.setCards(this.editorCards.map((card) => (card.id === id ? { ...card, status: 'dismissed' } : card)));
  }

  approveAllSuggested(): void {
    this.setCards(this.editorCards.map((card) => (card.status === 'suggested' ? withoutStatus(card) : card)));
  }

  addCard(): void {
    this.setCards([newCard(), ...this.editorCards]);
  }

  removeCard(id: string): void {
    this.setCards(this.editorCards.filter((card) => card.id !== id));
  }

  /**
   * Moves an unreadable "cards.json" aside (kept beside it as "cards.unreadable-<ms>.json")
   * so that the pack's cards can be written again.
   */
  async setAsideUnreadableCards(pack: string): Promise<void> {
    await this.enqueue(pack, async () => {
      if (!this.unreadableCards.has(pack)) return;
      await setAside(this.files, packCardsPath(pack));
      this.unreadableCards.delete(pack);
      this.changed();
    });
    if (this.editingPack === pack) await this.openCards(pack);
  }

  /** Reads a pack's cards file and records whether it may be written over. */
  protected async readPackCards(pack: string): Promise<PackCards> {
    if (!isSafeComponent(pack)) return { ok: false, problem: INVALID_PACK_NAME };
    const file = await readFile(this.files, packCardsPath(pack));
    const read = file.ok ? readCardsText(file.text) : file;
    const problem = read.ok ? undefined : read.problem;
    if (problem !== this.unreadableCards.get(pack)) {
      if (problem === undefined) this.unreadableCards.delete(pack);
      else this.unreadableCards.set(pack, problem);
      this.changed();
    }
    return read;
  }

  private enqueue<T>(pack: string, step: () => Promise<T>): Promise<T> {
    const run = (this.work.get(pack) ?? Promise.resolve()).then(step);
    const settled = run.then(
      () => undefined,
      () => undefined,
    );
    this.work.set(pack, settled);
    void settled.then(() => {
      if (this.work.get(pack) === settled) this.work.delete(pack);
    });
    return run;
  }

  private editorShows(pack: string): boolean {
    return this.editingPack === pack && this.cardsReady;
  }

  private async saveStep(pack: string, change: CardsChange | undefined): Promise<AnswerCard[]> {
    if (this.unreadableCards.has(pack)) {
      // Looked at again: the user may have mended the file by hand since.
      const read = await this.readPackCards(pack);
      if (!read.ok) throw this.refuse(pack, read.problem);
    }
    let current = this.pending.get(pack)?.cards ?? (this.editorShows(pack) ? this.editorCards : undefined);
    if (!current) {
      const read = await this.readPackCards(pack);
      if (!read.ok) throw this.refuse(pack, read.problem);
      current = this.pending.get(pack)?.cards ?? (this.editorShows(pack) ? this.editorCards : read.cards);
    }
    const next = change ? change(current) : current;
    const unchanged = next === current || serializeCards(next) === serializeCards(current);
    if (unchanged && !this.pending.has(pack)) return current;
    if (this.editingPack === pack) {
      // An opening still reading the file would show older cards than these.
      this.loadRevision += 1;
      this.editorCards = next;
      this.cardsReady = true;
      this.changed();
    }
    await this.writeCards(pack, next);
    return next;
  }

  private async writeCards(pack: string, cards: AnswerCard[]): Promise<void> {
    let entry = this.pending.get(pack);
    if (entry?.cards !== cards) {
      if (entry?.timer !== undefined) clearTimeout(entry.timer);
      entry = { cards };
      this.pending.set(pack, entry);
    } else if (entry.timer !== undefined) {
      clearTimeout(entry.timer);
      entry.timer = undefined;
    }
    try {
      await this.files.writeText(packCardsPath(pack), serializeCards(cards));
    } catch (error) {
      entry.error = cardsSaveError(pack, errorText(error));
      if (this.editingPack === pack) this.cardsError = entry.error;
      this.changed();
      throw new Error(entry.error);
    }
    if (this.pending.get(pack) === entry) this.pending.delete(pack);
    if (this.editingPack === pack && entry.error !== undefined && this.cardsError === entry.error) {
      this.cardsError = undefined;
    }
    this.changed();
  }

  private refuse(pack: string, problem: string): Error {
    const text = cardsSaveError(pack, problem);
    const entry = this.pending.get(pack);
    if (entry) entry.error = text;
    if (this.editingPack === pack) this.cardsError = text;
    this.changed();
    return new Error(text);
  }
}

function withoutStatus(card: AnswerCard): AnswerCard {
  const { status: _status, ...rest } = card;
  return rest;
}
