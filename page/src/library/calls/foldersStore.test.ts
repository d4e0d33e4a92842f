import { describe, expect, it } from 'vitest';
import { MemoryFiles } from '../../foundation/memoryFiles';
import { folderColors, parseFoldersFile, usableFolders } from './foldersFile';
import { FoldersStore, folderTexts } from './foldersStore';

const PATH = 'folders.json';

async function storeOver(initial?: unknown) {
  const files = new MemoryFiles(initial === undefined ? {} : { [PATH]: JSON.stringify(initial) });
  const store = new FoldersStore(files);
  await store.reload();
  return { files, store };
}

const written = (files: MemoryFiles): Record<string, unknown> => JSON.parse(files.files.get(PATH) ?? 'null');

describe('parseFoldersFile', () => {
  it.each([
    ['no file', undefined, { folders: [], dismissed: {} }],
    ['an empty file', '', { folders: [], dismissed: {} }],
    ['an empty object', '{}', { folders: [], dismissed: {} }],
    ['extra keys', '{"v":2,"folders":[{"id":"a"}]}', { v: 2, folders: [{ id: 'a' }], dismissed: {} }],
  ])('reads %s', (_what, text, expected) => {
    expect(parseFoldersFile(text)).toEqual(expected);
  });

  it.each([
    ['a list', '[]'],
    ['folders that are no list', '{"folders":{}}'],
    ['dismissed that is no object', '{"dismissed":[]}'],
    ['null', 'null'],
  ])('refuses %s as an invalid folders file', (_what, text) => {
    expect(() => parseFoldersFile(text)).toThrow('Invalid folders file');
  });

  it('fails on text that is not JSON', () => {
    expect(() => parseFoldersFile('{folders')).toThrow(SyntaxError);
  });
});

describe('FoldersStore edits', () => {
  it('creates folders with the first unused colour, then in turn, and reuses a deleted one', async () => {
    const { store } = await storeOver();
    const made = ['A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'].map((name) => store.create(name));
    expect(made.map((f) => f?.color)).toEqual([...folderColors, folderColors[0]]);
    expect(made[0]).toMatchObject({ name: 'A', icon: 'folder' });
    await store.remove(made[2]?.id ?? '');
    expect(store.create('  I  ')).toMatchObject({ name: 'I', color: folderColors[2] });
    expect(store.create('   ')).toBeUndefined();
    await store.tail;
    expect(usableFolders(store.file).map((f) => f.name)).toEqual(['A', 'B', 'D', 'E', 'F', 'G', 'H', 'I']);
  });

  it('keeps unknown keys of the file and of each folder through every save, written with two spaces', async () => {
    const { files, store } = await storeOver({
      version: 3,
      folders: [{ id: 'f1', name: 'Acme', icon: 'star', color: '3FB86B', pinned: true }],
      dismissed: {},
    });
    const folder = store.folder('f1');
    await store.update({ ...(folder ?? { id: 'f1', name: '', icon: '', color: '' }), name: ' Acme Corp ' });
    await store.dismiss('f1', 'call-1');
    expect(written(files)).toEqual({
      version: 3,
      folders: [{ id: 'f1', name: 'Acme Corp', icon: 'star', color: '3FB86B', pinned: true }],
      dismissed: { 'call-1': ['f1'] },
    });
    expect(files.files.get(PATH)).toContain('\n  "version": 3');
  });

  it('dismisses once, and forgets dismissals with the folder (an emptied list goes)', async () => {
    const { files, store } = await storeOver({
      folders: [
        { id: 'f1', name: 'One' },
        { id: 'f2', name: 'Two' },
      ],
      dismissed: { c1: ['f1', 'f2'], c2: ['f1'] },
    });
    await store.dismiss('f1', 'c1');
    await store.dismiss('f2', 'c3');
    await store.remove('f1');
    expect(written(files)).toEqual({ folders: [{ id: 'f2', name: 'Two' }], dismissed: { c1: ['f2'], c3: ['f2'] } });
  });

  it('keeps entries it cannot use but never shows, edits or removes them', async () => {
    const broken = [{ id: 7, name: 'numeric id' }, { name: 'no id' }, 'text', { id: 'f9' }];
    const { files, store } = await storeOver({
      folders: [...broken, { id: 'f1', name: 'Good' }],
      dismissed: { c1: 'f1', c2: ['f1', 5] },
    });
    expect(store.folders.map((f) => f.id)).toEqual(['f1']);
    await store.update({ id: 'f9', name: 'Named now', icon: 'folder', color: '3FB86B' });
    await store.dismiss('f1', 'c1');
    await store.remove('f1');
    expect(written(files)).toEqual({ folders: broken, dismissed: { c1: 'f1', c2: [5] } });
  });
});

describe('FoldersStore reading, failures and busy', () => {
  it('refuses edits before the file was read', async () => {
    const files = new MemoryFiles();
    const store = new FoldersStore(files);
    expect(store.create('A')).toBeUndefined();
    await store.save({ folders: [], dismissed: {} });
    expect(store.error).toBe(folderTexts.notRead);
    expect(files.log).toEqual([]);
  });

  it.each([
    ['a failed read', (files: MemoryFiles) => files.failOnce('readText', PATH, 'Input/output error (os error 5)')],
    ['an invalid file', (files: MemoryFiles) => files.files.set(PATH, '[1,2]')],
  ])('after %s shows the read error, stays busy, and refuses to write until a retry reads it', async (_w, spoil) => {
    const files = new MemoryFiles({ [PATH]: '{"folders":[{"id":"f1","name":"Kept"}]}' });
    const store = new FoldersStore(files);
    await store.reload();
    const good = files.files.get(PATH) ?? '';
    spoil(files);
    await store.reload();
    expect(store.error).toBe(folderTexts.readFailed);
    expect(store.busy).toBe(true);
    expect(store.create('New')).toBeUndefined();
    expect(files.log).toEqual([]);
    files.files.set(PATH, good);
    await store.retry();
    expect(store.error).toBeUndefined();
    expect(store.busy).toBe(false);
    expect(store.folders.map((f) => f.name)).toEqual(['Kept']);
  });

  it('keeps a failed save in memory, busy, until Retry writes it', async () => {
    const { files, store } = await storeOver();
    files.failOnce('writeText', PATH, 'No space left on device (os error 28)');
    store.create('Acme');
    expect(store.busy).toBe(true);
    await store.tail;
    expect(store.error).toBe(folderTexts.saveFailed);
    expect(store.folders.map((f) => f.name)).toEqual(['Acme']);
    expect(store.busy).toBe(true);
    await store.retry();
    expect(store.error).toBeUndefined();
    expect(store.busy).toBe(false);
    expect(written(files)).toMatchObject({ folders: [{ name: 'Acme' }] });
  });

  it('drops a read that a save overtook, and writes saves in order', async () => {
    const { files, store } = await storeOver({ folders: [] });
    const read = files.hold('readText', PATH);
    const reloading = store.reload();
    await read.reached;
    const write = files.hold('writeText', PATH);
    store.create('First');
    store.create('Second');
    expect(store.pending).toBe(2);
    read.release();
    await reloading;
    expect(store.folders.map((f) => f.name)).toEqual(['First', 'Second']);
    await write.reached;
    write.release();
    await store.tail;
    expect(store.pending).toBe(0);
    expect(written(files)).toMatchObject({ folders: [{ name: 'First' }, { name: 'Second' }] });
  });
});
