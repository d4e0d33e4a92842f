// One data folder holds one account's data at a time; another account's items wait, parked, in
// ".accounts/<account hash>/" until that account signs in again.
import { ACCOUNTS_DIR, ACCOUNT_ITEMS } from '../library/record';
import type { SyncFiles } from './syncHost';

/** What an account switch parks, in this order (brought back in the reverse one). */
export const parkedItems: readonly string[] = ACCOUNT_ITEMS;

/** Two addresses name one account when they are equal in lower case. */
export function sameAccount(a: string, b: string): boolean {
  return a.toLowerCase() === b.toLowerCase();
}

/** The first 8 bytes of the SHA-256 of the address in lower case, as 16 hex digits. */
export async function accountHash(email: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(email.toLowerCase()));
  return [...new Uint8Array(digest).slice(0, 8)].map((byte) => byte.toString(16).padStart(2, '0')).join('');
}

export interface AccountMove {
  from: string;
  to: string;
}

/** The folder where an account's items are parked. */
export async function parkingFolder(email: string): Promise<string> {
  return `${ACCOUNTS_DIR}/${await accountHash(email)}`;
}

/**
 * The moves of a switch: the old account's items (when there is one) to its parking folder, then
 * the new account's parked items back into place, ".sync" first and "calls" last.
 */
export async function accountMoves(oldEmail: string | undefined, newEmail: string): Promise<AccountMove[]> {
  const moves: AccountMove[] = [];
  if (oldEmail !== undefined) {
    const parked = await parkingFolder(oldEmail);
    for (const item of parkedItems) moves.push({ from: item, to: `${parked}/${item}` });
  }
  const mine = await parkingFolder(newEmail);
  for (const item of [...parkedItems].reverse()) moves.push({ from: `${mine}/${item}`, to: item });
  return moves;
}

/**
 * Makes the moves in order; answers whether any moved something. When one fails, the moves made
 * so far go back in reverse order and the failure is passed on (an undo that fails too stops there
 * and its failure is passed on instead).
 */
export async function makeMoves(files: SyncFiles, moves: readonly AccountMove[]): Promise<boolean> {
  const made: AccountMove[] = [];
  try {
    for (const move of moves) if (await files.move(move.from, move.to)) made.push(move);
  } catch (error) {
    for (const move of made.reverse()) await files.move(move.to, move.from);
    throw error;
  }
  return made.length > 0;
}
