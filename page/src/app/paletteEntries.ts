// The search palette's entries for a query, in the order they are shown.
import { searchedText } from '../library/chat';
import type { Meeting, Page } from './navigator';

export interface PalettePerson {
  name: string;
  email?: string;
}

export interface PaletteSources {
  newNote(): void;
  /** The quick find of people and companies (at most 3 companies; 4 people with terms, else 3). */
  peopleAndCompanies(query: string): { companies: readonly string[]; people: readonly PalettePerson[] };
  /** The quick find of meetings: events and saved calls together. */
  meetings(query: string): readonly { title: string; meeting: Meeting }[];
  folders: readonly { id: string; name: string }[];
  knowledge: readonly { pack: string; files: readonly { name: string; text: string }[] }[];
  open(page: Page): void;
  setQuery(text: string): void;
}

/** What the main window hands the palette to find things with; the rest of its sources are the palette's own. */
export interface PaletteFinders {
  peopleAndCompanies: PaletteSources['peopleAndCompanies'];
  meetings: PaletteSources['meetings'];
  folders: () => PaletteSources['folders'];
  /** Learns the saved calls ahead of the first keystroke, when the palette opens. */
  prepare: () => void;
  /**
   * How many of the listed calls `meetings` has searched for the query it last answered, while its search is
   * cut short and reads on; nothing once it has its answer.
   */
  searched?: (query: string) => CallsSearched | undefined;
  /**
   * Calls `listener` when `meetings` finds more for the last query (true), or only reads on (false: `searched`
   * says more, the meetings are the same); answers the unsubscribe.
   */
  subscribe?: (listener: (found: boolean) => void) => () => void;
}

export interface CallsSearched {
  searched: number;
  total: number;
}

/** What the palette says beside its entries: a status line, and the text shown in place of entries. */
export interface PaletteNote {
  status?: string;
  empty?: string;
}

/**
 * The palette never says "No matches" while a saved call is not yet searched (not listed yet while the calls
 * are first read, or not yet reached by quick find's search): it says how many it has searched instead.
 */
export function paletteNote(
  query: string,
  entries: number,
  found: CallsSearched | undefined,
  reading: { listed: number; total: number } | undefined,
): PaletteNote {
  const total = reading?.total ?? found?.total;
  const searched = found?.searched ?? reading?.listed ?? total;
  const partly = queryTerms(query).length > 0 && total !== undefined && searched !== undefined && searched < total;
  if (!partly) return entries === 0 ? { empty: 'No matches' } : {};
  const others = reading ? 'The others are still being read.' : 'The others are still being searched.';
  return { status: `${searchedText({ searched, total })} ${others}` };
}

export interface PaletteEntry {
  title: string;
  run(): void;
  /** Person and company entries fill the query and keep the palette open. */
  keepsOpen: boolean;
}

export function queryTerms(query: string): string[] {
  return query
    .trim()
    .toLocaleLowerCase()
    .split(/\s+/)
    .filter((term) => term !== '');
}

export function matchesTerms(text: string, terms: readonly string[]): boolean {
  const lower = text.toLocaleLowerCase();
  return terms.every((term) => lower.includes(term));
}

const pages: readonly [string, Page][] = [
  ['Go to home', { kind: 'home' }],
  ['Go to chat', { kind: 'chat' }],
  ['Go to action items', { kind: 'actionItems' }],
  ['Go to knowledge and prompts', { kind: 'knowledge' }],
  ['Go to settings', { kind: 'settings' }],
];

const FOLDER_LIMIT = 4;
const MEETING_LIMIT = 8;
const FILES_PER_PACK = 5;
const COMPANY_LIMIT = 3;

export function paletteEntries(query: string, sources: PaletteSources): PaletteEntry[] {
  const terms = queryTerms(query);
  const entries: PaletteEntry[] = [];
  const add = (title: string, run: () => void, keepsOpen = false) => entries.push({ title, run, keepsOpen });

  if (matchesTerms('New note', terms)) add('New note', () => sources.newNote());

  const found = sources.peopleAndCompanies(query);
  for (const domain of found.companies.slice(0, COMPANY_LIMIT)) {
    add(`Company: ${domain}`, () => sources.setQuery(domain), true);
  }
  for (const person of found.people.slice(0, terms.length > 0 ? 4 : 3)) {
    add(`Person: ${person.name}`, () => sources.setQuery(person.email || person.name), true);
  }

  if (terms.length > 0) {
    for (const folder of sources.folders.filter((item) => matchesTerms(item.name, terms)).slice(0, FOLDER_LIMIT)) {
      add(`Folder: ${folder.name}`, () => sources.open({ kind: 'folder', id: folder.id }));
    }
    for (const { title, meeting } of sources.meetings(query).slice(0, MEETING_LIMIT)) {
      add(title, () => sources.open({ kind: 'meeting', meeting }));
    }
    for (const { pack, files } of sources.knowledge) {
      const matching = files.filter((file) => matchesTerms(file.name, terms) || matchesTerms(file.text, terms));
      for (const file of matching.slice(0, FILES_PER_PACK)) {
        add(`Knowledge: ${file.name} · ${pack}`, () =>
          sources.open({ kind: 'knowledge', focus: { pack, file: file.name } }),
        );
      }
    }
  }

  for (const [title, page] of pages) {
    if (matchesTerms(title, terms)) add(title, () => sources.open(page));
  }
  return entries;
}
