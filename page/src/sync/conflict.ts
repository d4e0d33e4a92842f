// Which side wins when a pulled piece meets the local one: the later edit, by the edit times. An
// unsent local edit loses to a remote one that is as late or later.
import { isPending, type PieceState } from './syncState';

export type Verdict = 'same' | 'keep' | 'take';

export function resolveConflict(
  local: PieceState | undefined,
  remoteHash: string,
  remoteEditedAt: string | undefined,
): Verdict {
  if (local?.local === remoteHash) return 'same';
  if (local && isPending(local) && remoteEditedAt !== undefined) {
    const mine = Date.parse(local.editedAt);
    const theirs = Date.parse(remoteEditedAt);
    if (!Number.isNaN(mine) && !Number.isNaN(theirs) && mine > theirs) return 'keep';
  }
  return 'take';
}
