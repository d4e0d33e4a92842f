import { describe, expect, it } from 'vitest';
import { MemoryFiles } from '../../foundation/memoryFiles';
import { type AnswerCard, KnowledgeStore, parseCards, serializeCards } from '../knowledge';
import { CallLibrary } from './callLibrary';
import { noPostCallServices } from './postCallServices';
import { memoryPreference } from '../knowledge/testing/memoryPreference';
import { testCall } from '../record/testing/calls';

const card = (id: string, fields: Partial<AnswerCard> = {}): AnswerCard => ({
  id,
  question: `Q ${id}`,
  alternates: [],
  answer: 'A',
  ...fields,
});

async function setup() {
  const files = new MemoryFiles();
  files.files.set(
    'knowledge/Sales/cards.json',
    serializeCards([
      card('approved', { fromCallID: 'c1' }),
      card('suggested', { fromCallID: 'c1', status: 'suggested' }),
      card('dismissed', { fromCallID: 'c1', status: 'dismissed' }),
      card('other call', { fromCallID: 'c2', status: 'suggested' }),
      card('from pack'),
    ]),
  );
  const packs = new KnowledgeStore(files, memoryPreference('Sales'));
  await packs.reload();
  const library = new CallLibrary(files, { ...noPostCallServices, packs });
  const call = testCall('c1', { pack: 'Sales' });
  library.calls = [call];
  await library.loadCards('Sales');
  return { files, library, call };
}

describe("the call page's answer cards", () => {
  it('shows the cards drafted from the call and not dismissed, suggested ones first', async () => {
    const { library, call } = await setup();
    expect(library.cardsFrom(call).map((c) => c.id)).toEqual(['suggested', 'approved']);
    expect(library.cardsFrom(testCall('c1'))).toEqual([]);
  });

  it('approves and dismisses through the pack file, and says when the save failed', async () => {
    const { files, library, call } = await setup();
    await library.setCardStatus('Sales', 'suggested', undefined);
    await library.setCardStatus('Sales', 'approved', 'dismissed');
    const saved = parseCards(files.files.get('knowledge/Sales/cards.json'));
    expect(saved.map((c) => [c.id, c.status])).toEqual([
      ['approved', 'dismissed'],
      ['suggested', undefined],
      ['dismissed', 'dismissed'],
      ['other call', 'suggested'],
      ['from pack', undefined],
    ]);
    expect(library.cardsFrom(call).map((c) => c.id)).toEqual(['suggested']);

    files.failOnce('writeText', 'knowledge/Sales/cards.json', 'No space left on device (os error 28)');
    await library.setCardStatus('Sales', 'suggested', 'dismissed');
    expect(library.lastError).toBe(
      'Could not save the answer card: Could not save cards for Sales: No space left on device (os error 28)',
    );
    expect(library.errorOwner).toEqual({ kind: 'cards', id: 'Sales' });
  });
});
