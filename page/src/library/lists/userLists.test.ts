import { describe, expect, it } from 'vitest';
import { BRIEFS_FILE, PERSONAS_FILE, PROMPTS_FILE } from '../record';
import { DEFAULT_BRIEFS, DEFAULT_PERSONAS, readBriefs, readPersonas } from './personasAndBriefs';
import { DEFAULT_QUICK_PROMPTS, newQuickPrompt, quickPromptsJson, readPromptsFile } from './quickPrompts';

/** An in-memory data folder; `fail` makes every read reject. */
function folder(files: Record<string, string>, fail = false) {
  return {
    readText: (path: string) => (fail ? Promise.reject(new Error('os error 13')) : Promise.resolve(files[path])),
  };
}

const readQuickPrompts = async (files: ReturnType<typeof folder>) => (await readPromptsFile(files)).prompts;

const UUID = /^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$/;

describe('quick prompts', () => {
  it.each([
    { name: 'missing file', read: folder({}) },
    { name: 'failed read', read: folder({ [PROMPTS_FILE]: '[]' }, true) },
    { name: 'empty text', read: folder({ [PROMPTS_FILE]: '' }) },
    { name: 'broken JSON', read: folder({ [PROMPTS_FILE]: '[{"title":' }) },
    { name: 'not an array', read: folder({ [PROMPTS_FILE]: '{"title":"a","text":"b"}' }) },
  ])('$name gives the defaults', async ({ read }) => {
    expect(await readQuickPrompts(read)).toEqual(DEFAULT_QUICK_PROMPTS);
  });

  it('an empty array gives no prompts', async () => {
    expect(await readQuickPrompts(folder({ [PROMPTS_FILE]: '[]' }))).toEqual([]);
  });

  it('skips bad entries alone and keeps id, title and text only', async () => {
    const file = JSON.stringify([
      { id: 'a', title: 'Pricing', text: 'Give the price.', color: 'red' },
      { id: 'b', title: 'No text' },
      { id: 'c', title: 5, text: 'Bad title' },
      null,
      'loose string',
      { id: 7, title: 'Numeric id', text: 'Gets a new id.' },
    ]);
    const prompts = await readQuickPrompts(folder({ [PROMPTS_FILE]: file }));
    expect(prompts[0]).toEqual({ id: 'a', title: 'Pricing', text: 'Give the price.' });
    expect(prompts).toHaveLength(2);
    expect(prompts[1]).toMatchObject({ title: 'Numeric id', text: 'Gets a new id.' });
    expect(prompts[1]?.id).toMatch(UUID);
  });

  it('gives an entry without an id a new id on every read', async () => {
    const read = folder({ [PROMPTS_FILE]: '[{"title":"t","text":"x"}]' });
    const [first] = await readQuickPrompts(read);
    const [second] = await readQuickPrompts(read);
    expect(first?.id).toMatch(UUID);
    expect(second?.id).not.toBe(first?.id);
  });

  it('writes the list with id, title and text, indented by two spaces, and reads it back', async () => {
    const files: Record<string, string> = {};
    const extra = { ...newQuickPrompt(), stray: true };
    files[PROMPTS_FILE] = quickPromptsJson([DEFAULT_QUICK_PROMPTS[0]!, extra]);
    const text = files[PROMPTS_FILE] ?? '';
    expect(text).not.toContain('stray');
    expect(text).toContain('\n  {\n    "id": ');
    expect(await readQuickPrompts(folder(files))).toEqual([
      DEFAULT_QUICK_PROMPTS[0],
      { id: extra.id, title: 'New prompt', text: '' },
    ]);
  });
});

describe('personas and briefs', () => {
  const readers = [
    { kind: 'personas', file: PERSONAS_FILE, read: readPersonas, defaults: DEFAULT_PERSONAS },
    { kind: 'briefs', file: BRIEFS_FILE, read: readBriefs, defaults: DEFAULT_BRIEFS },
  ] as const;

  const fallbacks = [
    { name: 'missing file', text: undefined },
    { name: 'empty text', text: '' },
    { name: 'broken JSON', text: '[{"name": "x"' },
    { name: 'not an array', text: '{"name":"Sales"}' },
    { name: 'one entry without a name', text: '[{"name":"Mine"},{"instructions":"no name"}]' },
    { name: 'one entry with a numeric name', text: '[{"name":"Mine"},{"name":3}]' },
    { name: 'an entry that is not an object', text: '[{"name":"Mine"},null]' },
  ];

  describe.each(readers)('$kind', ({ file, read, defaults }) => {
    it.each(fallbacks)('$name gives the defaults', async ({ text }) => {
      const files: Record<string, string> = text === undefined ? {} : { [file]: text };
      expect(await read(folder(files))).toEqual(defaults);
    });

    it('a failed read gives the defaults', async () => {
      expect(await read(folder({ [file]: '[{"name":"Mine"}]' }, true))).toEqual(defaults);
    });

    it('an empty array gives none', async () => {
      expect(await read(folder({ [file]: '[]' }))).toEqual([]);
    });
  });

  it('keeps persona entries as they are, unknown keys included', async () => {
    const file = '[{"id":"p1","name":"Coach","instructions":"Be brief.","emoji":"🙂"}]';
    expect(await readPersonas(folder({ [PERSONAS_FILE]: file }))).toEqual([
      { id: 'p1', name: 'Coach', instructions: 'Be brief.', emoji: '🙂' },
    ]);
  });

  it('treats persona and brief fields of the wrong type as absent', async () => {
    const personas = await readPersonas(
      folder({ [PERSONAS_FILE]: '[{"id":4,"name":"Odd","instructions":{"text":"x"}}]' }),
    );
    expect(personas).toEqual([{ name: 'Odd' }]);
    const briefs = await readBriefs(
      folder({
        [BRIEFS_FILE]: JSON.stringify([
          { name: 'Sync', intent: null, persona: ['Sales'], pack: 2, template: '1:1', owner: 'me' },
        ]),
      }),
    );
    expect(briefs).toEqual([{ name: 'Sync', template: '1:1', owner: 'me' }]);
  });

  it('gives the built-in personas and briefs fresh upper-case ids', () => {
    for (const entry of [...DEFAULT_PERSONAS, ...DEFAULT_BRIEFS]) expect(entry.id).toMatch(UUID);
  });
});
