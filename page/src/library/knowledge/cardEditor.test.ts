import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { type AnswerCard, parseCards, serializeCards } from './answerCards';
import { KnowledgeStore } from './knowledgeStore';
import { MemoryFiles } from '../../foundation/memoryFiles';
import { memoryPreference } from './testing/memoryPreference';

const PATH = 'knowledge/Sales/cards.json';
const card = (id: string, question: string, more: Partial<AnswerCard> = {}): AnswerCard => ({
  id,
  question,
  alternates: [],
  answer: `answer ${id}`,
  ...more,
});
const CARDS = [card('A', 'How much does it cost?'), card('B', 'Is our data secure?', { status: 'suggested' })];

/** null: the pack has no cards file. */
function storeWith(cardsText: string | null = serializeCards(CARDS)) {
  const files = new MemoryFiles(cardsText === null ? {} : { [PATH]: cardsText });
  return { files, store: new KnowledgeStore(files, memoryPreference('Sales')) };
}

const onDisk = (files: MemoryFiles): AnswerCard[] => parseCards(files.files.get(PATH));
const writes = (files: MemoryFiles): number => files.log.filter((l) => l === `write ${PATH}`).length;

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('editing cards', () => {
  it('writes three quick edits once, 400 ms after the last', async () => {
    const { files, store } = storeWith();
    await store.openCards('Sales', true);
    expect(store).toMatchObject({ editingPack: 'Sales', cardsReady: true, focusCards: true, approvedCount: 1 });
    expect(store.suggestedCards.map((c) => c.id)).toEqual(['B']);

    store.updateCard('A', { answer: 'From $10.' });
    await vi.advanceTimersByTimeAsync(300);
    store.approveCard('B');
    await vi.advanceTimersByTimeAsync(300);
    store.addCard();
    await vi.advanceTimersByTimeAsync(399);
    expect(writes(files)).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(writes(files)).toBe(1);
    const saved = onDisk(files);
    expect(saved.map((c) => c.question)).toEqual(['', 'How much does it cost?', 'Is our data secure?']);
    expect(saved[1]?.answer).toBe('From $10.');
    expect(saved[2]).not.toHaveProperty('status');
    expect(store.pending.size).toBe(0);
  });

  it('ignores edits while the editor is not ready', async () => {
    const { files, store } = storeWith();
    const hold = files.hold('readText', PATH);
    const opening = store.openCards('Sales');
    store.addCard();
    hold.release();
    await opening;
    expect(store.editorCards).toEqual(CARDS);
    expect(store.pending.size).toBe(0);
  });

  it('keeps a failed save pending with its error, and flush retries it', async () => {
    const { files, store } = storeWith();
    await store.openCards('Sales');
    files.failOnce('writeText', PATH, 'No space left on device (os error 28)');
    store.dismissCard('A');
    await vi.advanceTimersByTimeAsync(400);
    const error = 'Could not save cards for Sales: No space left on device (os error 28)';
    expect(store.cardsError).toBe(error);
    expect(store.pending.get('Sales')?.error).toBe(error);
    expect(onDisk(files)[0]).not.toHaveProperty('status');

    await store.openCards('Sales');
    expect(store.editorCards[0]?.status).toBe('dismissed');
    expect(store.cardsError).toBe(error);

    await store.flush();
    expect(onDisk(files)[0]?.status).toBe('dismissed');
    expect(store.pending.size).toBe(0);
    expect(store.cardsError).toBeUndefined();
  });

  it('flush saves every pending pack now and fails with the first failure once nothing runs', async () => {
    const { files, store } = storeWith();
    await store.openCards('Sales');
    store.removeCard('B');
    files.failOnce('writeText', PATH, 'Read-only file system (os error 30)');
    await expect(store.flush()).rejects.toThrow('Could not save cards for Sales: Read-only file system (os error 30)');
    expect(store.work.size).toBe(0);
    expect(store.pending.has('Sales')).toBe(true);
    await vi.advanceTimersByTimeAsync(1000);
    expect(writes(files)).toBe(0);
    await store.flush();
    expect(onDisk(files).map((c) => c.id)).toEqual(['A']);
  });
});

describe('the save chain', () => {
  it('applies a change from the call page on top of the editor’s pending cards', async () => {
    const { files, store } = storeWith();
    await store.openCards('Sales');
    store.updateCard('A', { note: 'Annual only' });
    const result = await store.saveCards('Sales', (cards) =>
      cards.map((c) => (c.id === 'B' ? { ...c, status: 'dismissed' as const } : c)),
    );
    expect(result.map((c) => [c.note, c.status])).toEqual([
      ['Annual only', undefined],
      [undefined, 'dismissed'],
    ]);
    expect(onDisk(files)).toEqual(result);
    expect(store.editorCards).toEqual(result);
    await vi.advanceTimersByTimeAsync(400);
    expect(writes(files)).toBe(1);
  });

  it('reads the file for a pack the editor does not show, and writes nothing without a change', async () => {
    const { files, store } = storeWith();
    expect(await store.saveCards('Sales', (cards) => cards)).toEqual(CARDS);
    expect(writes(files)).toBe(0);
    await store.saveCards('Sales', (cards) => [...cards, card('C', 'Do you integrate?')]);
    expect(onDisk(files).map((c) => c.id)).toEqual(['A', 'B', 'C']);
  });

  it('runs the steps of one pack in order, each from the freshest cards', async () => {
    const { files, store } = storeWith();
    const hold = files.hold('writeText', PATH);
    const first = store.saveCards('Sales', (cards) => [...cards, card('C', 'First?')]);
    const second = store.saveCards('Sales', (cards) => [...cards, card('D', 'Second?')]);
    await hold.reached;
    hold.release();
    await Promise.all([first, second]);
    expect(onDisk(files).map((c) => c.id)).toEqual(['A', 'B', 'C', 'D']);
  });

  it('drops an opening’s read that answers after a newer opening', async () => {
    const { files, store } = storeWith();
    files.files.set('knowledge/Ops/cards.json', serializeCards([card('O', 'Ops?')]));
    const hold = files.hold('readText', PATH);
    const stale = store.openCards('Sales');
    await store.openCards('Ops');
    hold.release();
    await stale;
    expect(store.editingPack).toBe('Ops');
    expect(store.editorCards.map((c) => c.id)).toEqual(['O']);
  });
});

describe('a cards.json that cannot be read', () => {
  it.each([
    ['not JSON', '[{"question": "Q", "answer"', 'cards.json is not valid JSON'],
    [
      'one card without an answer',
      '[{"question":"Q","answer":"A"},{"question":"Q2"}]',
      'card 2 in cards.json has no question or answer',
    ],
  ])('(%s) is shown, never written over, and kept when set aside', async (_what, text, problem) => {
    const { files, store } = storeWith(text);
    await store.openCards('Sales');
    expect(store.cardsReady).toBe(false);
    expect(store.cardsError).toBe(`Could not read cards for Sales: ${problem}`);
    expect(store.unreadableCards.get('Sales')).toBe(problem);

    store.addCard();
    await expect(store.saveCards('Sales', (cards) => [...cards, card('N', 'New?')])).rejects.toThrow(
      `Could not save cards for Sales: ${problem}`,
    );
    await store.flush();
    expect(files.files.get(PATH)).toBe(text);
    expect(await store.cards('Sales')).toEqual([]);

    await store.setAsideUnreadableCards('Sales');
    const aside = files.under('knowledge/Sales').filter((p) => /cards\.unreadable-\d+\.json$/.test(p));
    expect(aside.map((p) => files.files.get(p))).toEqual([text]);
    expect(store.cardsReady).toBe(true);
    store.addCard();
    await store.flush();
    expect(onDisk(files)).toHaveLength(1);
  });

  it('(a failed read) blocks saves until the file reads again', async () => {
    const { files, store } = storeWith();
    files.failOnce('readText', PATH, 'stream did not contain valid UTF-8');
    expect(await store.cards('Sales')).toEqual([]);
    expect(store.unreadableCards.has('Sales')).toBe(true);
    files.failOnce('readText', PATH, 'stream did not contain valid UTF-8');
    await expect(store.saveCards('Sales', () => [])).rejects.toThrow(
      'Could not save cards for Sales: stream did not contain valid UTF-8',
    );
    expect(writes(files)).toBe(0);
    await store.saveCards('Sales', (cards) => cards.slice(1));
    expect(store.unreadableCards.size).toBe(0);
    expect(onDisk(files).map((c) => c.id)).toEqual(['B']);
  });

  it('stops pending edits from overwriting a file broken by hand after the editor opened', async () => {
    const { files, store } = storeWith();
    await store.openCards('Sales');
    store.removeCard('A');
    files.files.set(PATH, 'broken by hand');
    await store.cards('Sales');
    await expect(store.flush()).rejects.toThrow('Could not save cards for Sales: cards.json is not valid JSON');
    expect(files.files.get(PATH)).toBe('broken by hand');
    expect(store.pending.get('Sales')?.cards.map((c) => c.id)).toEqual(['B']);
  });

  it('starts a pack with no cards file from an empty list', async () => {
    const { files, store } = storeWith(null);
    await store.openCards('Sales');
    expect(store).toMatchObject({ cardsReady: true, cardsError: undefined, editorCards: [] });
    store.addCard();
    await vi.advanceTimersByTimeAsync(400);
    expect(onDisk(files)).toHaveLength(1);
  });
});
