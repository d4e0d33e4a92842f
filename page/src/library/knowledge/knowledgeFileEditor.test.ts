import { describe, expect, it } from 'vitest';
import { KnowledgeFileEditor } from './knowledgeFileEditor';
import { KnowledgeStore } from './knowledgeStore';
import { MemoryFiles } from '../../foundation/memoryFiles';
import { memoryPreference } from './testing/memoryPreference';

const PATH = 'knowledge/Sales/product.md';

function editorOver(initial: Record<string, string> = { [PATH]: 'We sell widgets.' }) {
  const files = new MemoryFiles(initial);
  const store = new KnowledgeStore(files, memoryPreference());
  return { files, editor: new KnowledgeFileEditor(files, store) };
}

describe('the pack file editor', () => {
  it('opens, edits and saves a file, then counts the written text as saved', async () => {
    const { files, editor } = editorOver();
    await editor.open('Sales', 'product.md');
    expect(editor).toMatchObject({ selected: PATH, ready: true, saved: true });
    editor.edit('We sell gadgets.');
    expect(editor.saved).toBe(false);
    const first = editor.save();
    expect(editor.saving).toBe(true);
    expect(editor.save()).toBe(first);
    expect(await first).toBe(true);
    expect(files.files.get(PATH)).toBe('We sell gadgets.');
    expect(files.log).toEqual([`write ${PATH}`]);
    expect(editor).toMatchObject({ saving: false, saved: true });
  });

  it('opens a missing file as empty text', async () => {
    const { editor } = editorOver({});
    await editor.open('Sales', 'new.md');
    expect(editor.current?.text).toBe('');
    expect(editor.ready).toBe(true);
  });

  it('keeps the unsaved text and shows the error when a save fails', async () => {
    const { files, editor } = editorOver();
    await editor.open('Sales', 'product.md');
    editor.edit('Changed');
    files.failOnce('writeText', PATH, 'Permission denied (os error 13)');
    expect(await editor.save()).toBe(false);
    expect(editor.error).toBe('Could not save Sales/product.md: Permission denied (os error 13)');
    expect(editor.current?.text).toBe('Changed');
    expect(editor.saved).toBe(false);
  });

  it('never saves over a file it could not read', async () => {
    const { files, editor } = editorOver();
    files.failOnce('readText', PATH, 'stream did not contain valid UTF-8');
    await editor.open('Sales', 'product.md');
    expect(editor.error).toBe('Could not read Sales/product.md: stream did not contain valid UTF-8');
    expect(editor.ready).toBe(false);
    editor.edit('');
    expect(await editor.save()).toBe(false);
    expect(files.log).toEqual([]);
    expect(files.files.get(PATH)).toBe('We sell widgets.');
  });

  it('drops the answer of an earlier opening', async () => {
    const { files, editor } = editorOver({ [PATH]: 'old', 'knowledge/Sales/faq.md': 'faq' });
    const hold = files.hold('readText', PATH);
    const stale = editor.open('Sales', 'product.md');
    await editor.open('Sales', 'faq.md');
    hold.release();
    await stale;
    expect(editor.current).toMatchObject({ file: 'faq.md', text: 'faq' });
  });

  it('refuses a path outside the pack folder', async () => {
    const { editor } = editorOver();
    await editor.open('..', 'settings.json');
    expect(editor.ready).toBe(false);
    expect(editor.error).toBe('Could not read ../settings.json: Invalid pack name: ..');
  });
});
