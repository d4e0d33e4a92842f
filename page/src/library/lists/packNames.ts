// A pack's name is its folder's name under "knowledge/", so it must stay one plain path component.

export const INVALID_PACK_NAME = 'Invalid pack name';
export const INVALID_FILE_NAME = 'Invalid file name';

const MAX_NAME_BYTES = 255;
const FORBIDDEN = /[\u0000-\u001f/\\\u007f]/;
const DRIVE_PREFIX = /^[A-Za-z]:/;
// A lone surrogate comes back from a listing as U+FFFD, a different name.
const LONE_SURROGATE = /\p{Cs}/u;

/**
 * True when the name can only ever name its own entry in its folder: one component that the
 * file store neither splits, refuses, hides from listings nor resolves elsewhere.
 */
export function isSafeComponent(name: string): boolean {
  return (
    name.trim().length > 0 &&
    new TextEncoder().encode(name).length <= MAX_NAME_BYTES &&
    !name.startsWith('.') &&
    !name.endsWith('.norvu-tmp') &&
    !FORBIDDEN.test(name) &&
    !DRIVE_PREFIX.test(name) &&
    !LONE_SURROGATE.test(name)
  );
}

export function checkPackName(pack: string): void {
  if (!isSafeComponent(pack)) throw new Error(`${INVALID_PACK_NAME}: ${pack}`);
}

export function checkPackFile(pack: string, file: string): void {
  checkPackName(pack);
  if (!isSafeComponent(file)) throw new Error(`${INVALID_FILE_NAME}: ${file}`);
}

// Names travel to the user's other devices through the backup, some of which refuse these.
const NOT_IN_NAMES = /[\\/:*?"<>|]/g;

/** What the new-pack field keeps of what is typed. */
export function cleanPackNameInput(text: string): string {
  return text.replace(NOT_IN_NAMES, '');
}
