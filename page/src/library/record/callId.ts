// Call ids name the call's folder, so they must stay one plain path component.
import { pad2 } from '../../foundation/dates';
import { cutChars } from '../../foundation/strings';

const SLUG_KEEPS = /[\p{L}\p{N}]/u;

/** The id of a new call: its local start time and a slug of its title. */
export function callIdFor(title: string, startedAt: Date): string {
  const d = startedAt;
  const datePart =
    `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}-` +
    `${pad2(d.getHours())}${pad2(d.getMinutes())}${pad2(d.getSeconds())}`;
  let slug = '';
  for (const ch of title.toLowerCase()) {
    if (SLUG_KEEPS.test(ch)) slug += ch;
    else if (!slug.endsWith('-')) slug += '-';
  }
  slug = cutChars(slug.replace(/^-+|-+$/g, ''), 40);
  return slug ? `${datePart}-${slug}` : datePart;
}

const MAX_ID_BYTES = 200;
const FORBIDDEN = /[\u0000-\u001f/\\\u007f-\u009f]/;
const DRIVE_PREFIX = /^[A-Za-z]:/;
// A lone surrogate comes back from a listing as U+FFFD, a different name.
const LONE_SURROGATE = /\p{Cs}/u;

/**
 * True when the id can only ever name its own folder under "calls/": one component that
 * the file store neither splits, refuses, hides from listings nor resolves elsewhere.
 */
export function isSafeCallId(id: string): boolean {
  return (
    id.length > 0 &&
    // A UTF-16 unit is at most 3 bytes of UTF-8: most ids need no encoding to be known short enough (a
    // start looks at every call folder's name).
    (id.length * 3 <= MAX_ID_BYTES || new TextEncoder().encode(id).length <= MAX_ID_BYTES) &&
    !id.startsWith('.') &&
    !id.endsWith('.norvu-tmp') &&
    !FORBIDDEN.test(id) &&
    !DRIVE_PREFIX.test(id) &&
    !LONE_SURROGATE.test(id)
  );
}
