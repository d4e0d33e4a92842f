import { describe, expect, it } from 'vitest';
import { KnowledgeStore } from './knowledgeStore';
import { TEMPLATE_FILES } from './knowledgeTemplates';
import { MemoryFiles } from '../../foundation/memoryFiles';
import { memoryPreference } from './testing/memoryPreference';
import { DEFAULT_PERSONAS, DEFAULT_QUICK_PROMPTS } from '../lists';

function storeOver(initial: Record<string, string> = {}, pack?: string) {
  const files = new MemoryFiles(initial);
  const preference = memoryPreference(pack);
  return { files, preference, store: new KnowledgeStore(files, preference) };
}

const SALES_FILES = TEMPLATE_FILES.map((t) => `knowledge/Sales/${t.name}`).sort();

describe('first start and new packs', () => {
  it.each([
    ['an empty data folder', {}],
    ['a knowledge folder holding only files', { 'knowledge/loose.md': 'x' }],
  ])('%s ends up with knowledge/Sales and its five starter files only', async (_what, initial) => {
    const { files, store } = storeOver(initial);
    await store.reload();
    expect(files.under('knowledge/Sales')).toEqual(SALES_FILES);
    expect(files.log).toEqual(TEMPLATE_FILES.map((t) => `write knowledge/Sales/${t.name}`));
    for (const t of TEMPLATE_FILES) expect(files.files.get(`knowledge/Sales/${t.name}`)).toBe(t.text);
    expect(store.packNames).toEqual(['Sales']);
    expect(store.packName).toBe('Sales');
    expect(store.prompts).toEqual(DEFAULT_QUICK_PROMPTS);
  });

  it('adds only the missing starter files to an existing pack', async () => {
    const { files, store } = storeOver({ 'knowledge/Ops/product.md': 'Mine', 'knowledge/Ops/vocabulary.txt': '' });
    await store.createPack('Ops');
    expect(files.files.get('knowledge/Ops/product.md')).toBe('Mine');
    expect(files.files.get('knowledge/Ops/vocabulary.txt')).toBe('');
    expect(files.log).toEqual(
      ['instructions.md', 'about-me.md', 'objections.md'].map((n) => `write knowledge/Ops/${n}`),
    );
  });

  it('fails the first reload with the write error when the starter pack cannot be made', async () => {
    const { files, store } = storeOver();
    files.failOnce('writeText', 'knowledge/Sales/product.md', 'Permission denied (os error 13)');
    await expect(store.reload()).rejects.toBe('Permission denied (os error 13)');
  });

  it.each(['../calls', 'a/b', '', '.hidden'])('refuses the pack name %j before touching a file', async (name) => {
    const { files, store } = storeOver();
    await expect(store.createPack(name)).rejects.toThrow('Invalid pack name');
    await expect(store.saveFile(name, 'notes.md', 'x')).rejects.toThrow('Invalid pack name');
    expect(files.log).toEqual([]);
  });

  it('refuses a file name that would leave the pack folder', async () => {
    const { files, store } = storeOver({ 'knowledge/Sales/a.md': 'x' });
    await expect(store.saveFile('Sales', '../../prompts.json', '[]')).rejects.toThrow('Invalid file name');
    expect(files.log).toEqual([]);
  });
});

describe('packs', () => {
  const twoPacks = {
    'knowledge/Zeta/a.md': 'z',
    'knowledge/Alpha/Notes.MD': 'Alpha notes',
    'knowledge/Alpha/.draft.md': 'hidden',
    'knowledge/Alpha/diagram.png': 'binary',
    'knowledge/Alpha/vocabulary.txt': 'Acme\r\n# c\r\n',
    'knowledge/Alpha/cards.json': '[]',
    'knowledge/Alpha/sub/deep.md': 'ignored',
  };

  it('selects the preference pack when it is listed, else the first name in sorted order', async () => {
    const { store, preference } = storeOver(twoPacks, 'Gone');
    await store.reload();
    expect(store.packNames).toEqual(['Alpha', 'Zeta']);
    expect(store.packName).toBe('Alpha');
    store.selectPack('Zeta');
    expect(preference.pack).toBe('Zeta');
    expect(store.packName).toBe('Zeta');
  });

  it('loads the selected pack from its documents and special files only', async () => {
    const { store } = storeOver(twoPacks);
    await store.reload();
    expect(await store.loadPack()).toEqual({
      name: 'Alpha',
      files: [{ name: 'Notes.MD', text: 'Alpha notes' }],
      vocabulary: ['Acme'],
      instructions: '',
    });
  });

  it('loads a pack that cannot be listed, or a file that cannot be read, as missing', async () => {
    const { files, store } = storeOver(twoPacks);
    files.failOnce('listDir', 'knowledge/Zeta', 'Permission denied (os error 13)');
    expect((await store.loadPack('Zeta')).files).toEqual([]);
    files.failOnce('readText', 'knowledge/Alpha/Notes.MD', 'stream did not contain valid UTF-8');
    expect((await store.loadPack('Alpha')).vocabulary).toEqual(['Acme']);
    expect((await store.loadPack(undefined)).name).toBe('None');
  });
});

describe('quick prompts, personas and briefs', () => {
  it('reads the three lists by their rules and writes prompts as indented JSON', async () => {
    const { files, store } = storeOver({
      'knowledge/Sales/a.md': 'x',
      'prompts.json': JSON.stringify([{ id: 'P', title: 'T', text: 'X', extra: 1 }, { title: 'no text' }]),
      'personas.json': JSON.stringify([{ name: 'Me', tone: 'dry' }, { instructions: 'nameless' }]),
      'briefs.json': JSON.stringify([{ name: 'Demo', odd: [1] }]),
    });
    await store.reload();
    expect(store.prompts).toEqual([{ id: 'P', title: 'T', text: 'X' }]);
    expect(store.personas).toEqual(DEFAULT_PERSONAS);
    expect(store.briefs).toEqual([{ name: 'Demo', odd: [1] }]);
    expect(files.log).toEqual([]);

    await store.savePrompts([{ id: 'Q', title: 'New prompt', text: '' }]);
    expect(files.files.get('prompts.json')).toBe(
      '[\n  {\n    "id": "Q",\n    "title": "New prompt",\n    "text": ""\n  }\n]',
    );
  });

  describe('a prompts.json that cannot be read', () => {
    it.each([
      ['not JSON', 'prompts.json is not valid JSON', '[{"title":'],
      ['not a list', 'prompts.json does not hold a list of prompts', '{"title":"T","text":"X"}'],
    ])('(%s) stands in with the defaults and is never written over', async (_what, problem, text) => {
      const { files, store } = storeOver({ 'knowledge/Sales/a.md': 'x', 'prompts.json': text });
      await store.reload();
      expect(store.prompts).toEqual(DEFAULT_QUICK_PROMPTS);
      expect(store.promptsError).toBe(`Could not read quick prompts: ${problem}`);
      const mine = [{ id: 'Q', title: 'Mine', text: 'm' }];
      await expect(store.savePrompts(mine)).rejects.toThrow(`Could not save quick prompts: ${problem}`);
      expect(files.files.get('prompts.json')).toBe(text);
      expect(store.prompts).toEqual(mine);
    });

    it('(a failed read) is refused too, and saved once it reads again', async () => {
      const { files, store } = storeOver({ 'knowledge/Sales/a.md': 'x', 'prompts.json': '[]' });
      files.failOnce('readText', 'prompts.json', 'stream did not contain valid UTF-8');
      await store.reload();
      expect(store.promptsError).toBe('Could not read quick prompts: stream did not contain valid UTF-8');
      files.failOnce('readText', 'prompts.json', 'stream did not contain valid UTF-8');
      await expect(store.savePrompts([])).rejects.toThrow('stream did not contain valid UTF-8');
      expect(files.log).toEqual([]);
      await store.savePrompts([{ id: 'Q', title: 'T', text: 'X' }]);
      expect(store.promptsError).toBeUndefined();
      expect(files.log).toEqual(['write prompts.json']);
    });

    it('is kept beside the new file once the user sets it aside', async () => {
      const { files, store } = storeOver({ 'knowledge/Sales/a.md': 'x', 'prompts.json': 'oops' });
      await store.reload();
      await store.setAsideUnreadablePrompts();
      await store.savePrompts([{ id: 'Q', title: 'T', text: 'X' }]);
      const aside = [...files.files.keys()].filter((p) => /^prompts\.unreadable-\d+\.json$/.test(p));
      expect(aside).toHaveLength(1);
      expect(files.files.get(aside[0] as string)).toBe('oops');
      expect(JSON.parse(files.files.get('prompts.json') ?? '')).toEqual([{ id: 'Q', title: 'T', text: 'X' }]);
    });
  });
});
