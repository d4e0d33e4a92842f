// Which names may take part in the backup. A name that arrives from the server or another device
// becomes a path in this data folder, so it must be exactly one safe component there: no separator,
// no drive prefix, nothing hidden or refused by the file store, no lone surrogate (which a listing
// would hand back as a different name), and no more bytes than the file system takes.
import { isSafeCallId, KNOWLEDGE_DIR, SYNCED_SETTINGS_FILES } from '../library/record';
import { isUntouchedTemplate } from '../library/knowledge';
import { isSafeComponent } from '../library/lists';

/** The top-level files the backup carries, in this order. */
export const syncedFiles: readonly string[] = SYNCED_SETTINGS_FILES;

const MAX_PATH_UNITS = 400;
const MAX_CALL_KEY_UNITS = 200;
const CONTROL = /[\u0000-\u001f\u007f]/;
// A plain name (non-empty, no leading dot, no backslash, not a temporary file) that is also one
// safe component of the data folder.
const isPlainName = isSafeComponent;

/**
 * A top-level synced file, or "knowledge/<pack>/<file>" directly inside a pack folder; at most
 * 400 UTF-16 code units and no control character anywhere.
 */
export function isSyncedPath(path: string): boolean {
  if (path.length > MAX_PATH_UNITS || CONTROL.test(path)) return false;
  if (syncedFiles.includes(path)) return true;
  const parts = path.split('/');
  return parts.length === 3 && parts[0] === KNOWLEDGE_DIR && isPlainName(parts[1] ?? '') && isPlainName(parts[2] ?? '');
}

/** A call folder's name that may take part: 1 to 200 UTF-16 code units and a safe call id. */
export function isCallKey(key: string): boolean {
  // isSafeCallId also refuses the empty key, separators, control characters and a leading dot.
  return key.length <= MAX_CALL_KEY_UNITS && isSafeCallId(key);
}

/** A pack file that is still one of the default templates, unchanged. */
export function isUntouchedPackFile(path: string, text: string): boolean {
  const parts = path.split('/');
  return parts.length === 3 && parts[0] === KNOWLEDGE_DIR && isUntouchedTemplate({ name: parts[2] ?? '', text });
}
