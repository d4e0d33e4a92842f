import { describe, expect, it, vi } from 'vitest';
import { paletteEntries, type PaletteSources } from './paletteEntries';

function sources(over: Partial<PaletteSources> = {}): PaletteSources {
  return {
    newNote: vi.fn(),
    peopleAndCompanies: () => ({
      companies: ['acme.example', 'globex.example', 'initech.example', 'extra.example'],
      people: [
        { name: 'Dana Kim', email: 'dana@acme.example' },
        { name: 'Sam Ortiz' },
        { name: 'Jo Park', email: 'jo@globex.example' },
        { name: 'Lee Brand', email: 'lee@initech.example' },
      ],
    }),
    meetings: () => [],
    folders: [
      { id: 'f1', name: 'Acme deal' },
      { id: 'f2', name: 'Hiring' },
    ],
    knowledge: [
      {
        pack: 'Sales',
        files: [
          { name: 'product.md', text: 'The pilot runs two weeks.' },
          { name: 'objections.md', text: 'Price comes up.' },
        ],
      },
    ],
    open: vi.fn(),
    setQuery: vi.fn(),
    ...over,
  };
}

const titles = (query: string, given = sources()) => paletteEntries(query, given).map((entry) => entry.title);

describe('paletteEntries', () => {
  it.each([
    [
      '',
      [
        'New note',
        'Company: acme.example',
        'Company: globex.example',
        'Company: initech.example',
        'Person: Dana Kim',
        'Person: Sam Ortiz',
        'Person: Jo Park',
        'Go to home',
        'Go to chat',
        'Go to action items',
        'Go to knowledge and prompts',
        'Go to settings',
      ],
    ],
    [
      'go set',
      [
        'Company: acme.example',
        'Company: globex.example',
        'Company: initech.example',
        'Person: Dana Kim',
        'Person: Sam Ortiz',
        'Person: Jo Park',
        'Person: Lee Brand',
        'Go to settings',
      ],
    ],
    [
      'PILOT',
      [
        'Company: acme.example',
        'Company: globex.example',
        'Company: initech.example',
        'Person: Dana Kim',
        'Person: Sam Ortiz',
        'Person: Jo Park',
        'Person: Lee Brand',
        'Knowledge: product.md · Sales',
      ],
    ],
  ])('%j', (query, expected) => {
    expect(titles(query)).toEqual(expected);
  });

  it('folders match only with terms; person and company entries fill the query and keep the palette open', () => {
    const given = sources({
      peopleAndCompanies: () => ({ companies: ['acme.example'], people: [{ name: 'Sam Ortiz' }] }),
    });
    const entries = paletteEntries('acme', given);
    expect(entries.map((entry) => [entry.title, entry.keepsOpen])).toEqual([
      ['Company: acme.example', true],
      ['Person: Sam Ortiz', true],
      ['Folder: Acme deal', false],
    ]);
    entries[0]?.run();
    entries[1]?.run();
    entries[2]?.run();
    expect(vi.mocked(given.setQuery).mock.calls).toEqual([['acme.example'], ['Sam Ortiz']]);
    expect(given.open).toHaveBeenCalledWith({ kind: 'folder', id: 'f1' });
  });

  it('a knowledge entry opens the knowledge page on its pack and file', () => {
    const given = sources({ peopleAndCompanies: () => ({ companies: [], people: [] }) });
    const [entry] = paletteEntries('price', given);
    expect(entry?.title).toBe('Knowledge: objections.md · Sales');
    entry?.run();
    expect(given.open).toHaveBeenCalledWith({ kind: 'knowledge', focus: { pack: 'Sales', file: 'objections.md' } });
    expect(paletteEntries('zzz', given)).toEqual([]);
  });
});
