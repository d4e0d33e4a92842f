// The home page's folder suggestion for a recent call: a folder whose calls share the call's company
// domain, or else a distinctive word of its title, with at least two of them.
import type { CallHead } from '../record';
import { type Folder, type FoldersFile, dismissedFor, usableFolders } from './foldersFile';
import { mailDomain, personalMailDomains } from '../lists';

export interface FolderSuggestion {
  folder: Folder;
  /** The matching company domain or title word. */
  reason: string;
  score: number;
}

/** A folder is suggested only when at least this many of its calls match. */
export const MIN_MATCHING_CALLS = 2;
const DOMAIN_WEIGHT = 1000;
const TITLE_WEIGHT = 0;

// prettier-ignore
export const titleStopWords: ReadonlySet<string> = new Set([
  'the', 'and', 'with', 'for', 'from', 'about', 'into', 'our', 'your', 'you', 'call', 'calls',
  'meeting', 'meetings', 'sync', 'weekly', 'daily', 'monthly', 'chat', 'catch', 'quick', 'new',
  'note', 'notes', 're', 'fwd', 'via', 'google', 'meet', 'zoom', 'teams', 'microsoft', 'webex',
  'slack', 'huddle', 'am', 'pm', 'mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun', 'today', 'tomorrow',
]);

interface CallKeys {
  domains: string[];
  words: string[];
}

// Records are replaced, never changed, when a call is edited, so keys can be kept per record.
const keysOfRecord = new WeakMap<CallHead, CallKeys>();

function keysOf(call: CallHead): CallKeys {
  let keys = keysOfRecord.get(call);
  if (!keys) {
    keys = { domains: companyDomains(call), words: titleWords(call.title) };
    keysOfRecord.set(call, keys);
  }
  return keys;
}

const sortedUnique = (items: Iterable<string>): string[] => [...new Set(items)].sort();

/**
 * The company domains of a call's other attendees, sorted: personal mail domains left out, and the
 * user's own domains too unless that leaves none (so colleagues of one company still group).
 */
export function companyDomains(call: CallHead): string[] {
  const own = new Set<string>();
  const others: string[] = [];
  for (const attendee of call.event?.attendees ?? []) {
    const domain = mailDomain(attendee.email);
    if (domain === undefined) continue;
    if (attendee.isMe) own.add(domain);
    else if (!personalMailDomains.has(domain)) others.push(domain);
  }
  const outside = others.filter((domain) => !own.has(domain));
  return sortedUnique(outside.length > 0 ? outside : others);
}

/** The title's distinctive words: accents removed, lower case, at least 3 characters with a letter. */
export function titleWords(title: string): string[] {
  const folded = title
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase();
  const words = (folded.match(/[\p{L}\p{N}]+/gu) ?? []).filter(
    (word) => [...word].length >= 3 && /\p{L}/u.test(word) && !titleStopWords.has(word),
  );
  return sortedUnique(words);
}

interface FolderStats {
  members: number;
  domains: Map<string, number>;
  words: Map<string, number>;
}

function count(into: Map<string, number>, keys: readonly string[]): void {
  for (const key of keys) into.set(key, (into.get(key) ?? 0) + 1);
}

// The home page asks for every recent call over the same list and file: the members of every folder
// and their keys are gathered in one pass per list of calls (lists are replaced, never changed).
const statsOfCalls = new WeakMap<readonly CallHead[], Map<string, FolderStats>>();
const foldersOfFile = new WeakMap<FoldersFile, Folder[]>();
const NO_MEMBERS: FolderStats = { members: 0, domains: new Map(), words: new Map() };

function folderStats(calls: readonly CallHead[], folderId: string): FolderStats {
  let byFolder = statsOfCalls.get(calls);
  if (!byFolder) {
    byFolder = new Map();
    for (const member of calls) {
      if (!member.folders) continue;
      const keys = keysOf(member);
      for (const id of new Set(member.folders)) {
        let stats = byFolder.get(id);
        if (!stats) byFolder.set(id, (stats = { members: 0, domains: new Map(), words: new Map() }));
        stats.members += 1;
        count(stats.domains, keys.domains);
        count(stats.words, keys.words);
      }
    }
    statsOfCalls.set(calls, byFolder);
  }
  return byFolder.get(folderId) ?? NO_MEMBERS;
}

function foldersOf(file: FoldersFile): Folder[] {
  let folders = foldersOfFile.get(file);
  if (!folders) foldersOfFile.set(file, (folders = usableFolders(file)));
  return folders;
}

/** The folder to propose for a call, or nothing. */
export function suggestFolder(
  call: CallHead,
  calls: readonly CallHead[],
  file: FoldersFile,
): FolderSuggestion | undefined {
  const dismissed = dismissedFor(file, call.id);
  if (dismissed === undefined) return undefined;
  const keys = keysOf(call);
  let best: FolderSuggestion | undefined;
  for (const folder of foldersOf(file)) {
    if (call.folders?.includes(folder.id) || dismissed.includes(folder.id)) continue;
    const stats = folderStats(calls, folder.id);
    if (stats.members < MIN_MATCHING_CALLS) continue;
    const kinds = [
      [keys.domains, stats.domains, DOMAIN_WEIGHT],
      [keys.words, stats.words, TITLE_WEIGHT],
    ] as const;
    for (const [callKeys, counts, weight] of kinds) {
      for (const key of callKeys) {
        const matching = counts.get(key) ?? 0;
        if (matching < MIN_MATCHING_CALLS) continue;
        const score = matching + weight;
        if (!best || score > best.score) best = { folder, reason: key, score };
      }
    }
  }
  return best;
}
