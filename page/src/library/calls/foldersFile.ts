// "folders.json": the user's folders and the folder suggestions turned down per call. Every key is
// kept as found, also in entries the page cannot use: those are never shown, suggested or edited,
// but a rewrite keeps them, so nothing the user (or another version) stored is lost.
import type { JsonObject, JsonValue } from '../record';

export interface FoldersFile {
  /** The folders in the order they were created, as found (unusable entries included). */
  folders: JsonValue[];
  /** Call id → the folder ids whose suggestion was dismissed for it. */
  dismissed: JsonObject;
  [key: string]: JsonValue;
}

/** A usable folder entry: an object with a string id and name (its other keys kept as found). */
export interface Folder {
  readonly id: string;
  readonly name: string;
  /** One of `folderIcons`; an entry without a string icon reads as "folder". */
  readonly icon: string;
  /** One of `folderColors` (hex without "#"); an entry without a string colour reads as the grey one. */
  readonly color: string;
  readonly [key: string]: JsonValue;
}

export const INVALID_FOLDERS_FILE = 'Invalid folders file';

export const folderColors = ['5BC8D6', '3FB86B', 'FFB020', 'A78BFA', 'F472B6', 'F0645A', '8A8A90'] as const;

export const folderIcons = [
  'folder',
  'person.2',
  'person.3',
  'briefcase',
  'building.2',
  'star',
  'flag',
  'bolt',
  'lightbulb',
  'chart.line.uptrend.xyaxis',
  'dollarsign.circle',
  'hammer',
  'graduationcap',
  'heart',
] as const;

const GREY = '8A8A90';

function isObject(value: JsonValue | undefined): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function emptyFoldersFile(): FoldersFile {
  return { folders: [], dismissed: {} };
}

/** Reads the file's text; no text is an empty file; anything but the documented shape throws. */
export function parseFoldersFile(text: string | null | undefined): FoldersFile {
  if (!text) return emptyFoldersFile();
  const value = JSON.parse(text) as JsonValue;
  if (!isObject(value)) throw new Error(INVALID_FOLDERS_FILE);
  if (value.folders !== undefined && !Array.isArray(value.folders)) throw new Error(INVALID_FOLDERS_FILE);
  if (value.dismissed !== undefined && !isObject(value.dismissed)) throw new Error(INVALID_FOLDERS_FILE);
  return { ...value, folders: value.folders ?? [], dismissed: value.dismissed ?? {} };
}

export function serializeFoldersFile(file: FoldersFile): string {
  return JSON.stringify(file, null, 2);
}

/** The entry as a folder, when it has a string id and name. */
export function readFolder(entry: JsonValue): Folder | undefined {
  if (!isObject(entry) || typeof entry.id !== 'string' || typeof entry.name !== 'string') return undefined;
  return {
    ...entry,
    id: entry.id,
    name: entry.name,
    icon: typeof entry.icon === 'string' ? entry.icon : 'folder',
    color: typeof entry.color === 'string' ? entry.color : GREY,
  };
}

/** The usable folders, in file order. */
export function usableFolders(file: FoldersFile): Folder[] {
  return file.folders.map(readFolder).filter((folder): folder is Folder => folder !== undefined);
}

/**
 * The folder ids dismissed for a call; undefined when the call's entry is there but is not a list
 * (it cannot be kept up to date, so nothing is suggested for that call).
 */
export function dismissedFor(file: FoldersFile, callId: string): string[] | undefined {
  if (!Object.hasOwn(file.dismissed, callId)) return [];
  const entry = file.dismissed[callId];
  return Array.isArray(entry) ? entry.filter((id): id is string => typeof id === 'string') : undefined;
}

/** The colour a new folder gets: the first one no folder uses, else the next in turn. */
export function nextFolderColor(folders: readonly Folder[]): string {
  const used = new Set(folders.map((folder) => folder.color.toUpperCase()));
  return folderColors.find((color) => !used.has(color)) ?? folderColors[folders.length % folderColors.length] ?? GREY;
}

/** A colour the views can paint: a known one as given, anything else the grey one. */
export function paintableColor(color: string): string {
  return /^[0-9A-Fa-f]{6}$/.test(color) ? color : GREY;
}
