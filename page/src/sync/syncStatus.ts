// The backup's status as the Settings page shows it: one line, and the problems under it.
import type { SyncEngine } from './syncEngine';

export type SyncStatusFields = Pick<
  SyncEngine,
  'lastSyncedAt' | 'failingSince' | 'failures' | 'lastError' | 'storageFull' | 'skipped' | 'waitingOn' | 'switchProblem'
>;

const FAILING_AFTER_MS = 2 * 60_000;
const FAILING_AFTER_CYCLES = 3;

function counted(count: number, unit: string): string {
  return `${count} ${unit}${count === 1 ? '' : 's'}`;
}

/** How long ago, in whole minutes, hours or days: "just now", "2 minutes ago", "1 day ago". */
export function agoText(then: Date, now: Date): string {
  const minutes = Math.floor((now.getTime() - then.getTime()) / 60_000);
  if (minutes < 1) return 'just now';
  if (minutes < 60) return `${counted(minutes, 'minute')} ago`;
  if (minutes < 1440) return `${counted(Math.floor(minutes / 60), 'hour')} ago`;
  return `${counted(Math.floor(minutes / 1440), 'day')} ago`;
}

/** The first three ids, then " and <k> more". */
export function shortList(ids: readonly string[]): string {
  const shown = ids.slice(0, 3).join(', ');
  return ids.length > 3 ? `${shown} and ${ids.length - 3} more` : shown;
}

export function syncStatusText(engine: SyncStatusFields, now: Date): { line: string; problems: string[] } {
  const line = engine.lastSyncedAt
    ? `Backed up to your norvu account · last synced ${agoText(engine.lastSyncedAt, now)}`
    : 'Backing up to your norvu account…';
  const problems: string[] = [];
  if (engine.switchProblem !== undefined) {
    problems.push(
      `Your data couldn't be set aside for the account that signed in (${engine.switchProblem}). Nothing is backed up until it can; norvu keeps trying.`,
    );
  }
  if (engine.storageFull) problems.push('norvu storage is full. New changes stay on this PC until there is room.');
  const since = engine.failingSince;
  if (since && (engine.failures >= FAILING_AFTER_CYCLES || now.getTime() - since.getTime() >= FAILING_AFTER_MS)) {
    const code = engine.lastError !== undefined ? ` (${engine.lastError})` : '';
    problems.push(
      `Backup hasn't worked for a while (last tried ${agoText(since, now)}). norvu keeps trying, and everything stays on this PC.${code}`,
    );
  }
  if (engine.waitingOn !== undefined) problems.push(`Some changes are waiting to be backed up (${engine.waitingOn}).`);
  const tooBig = engine.skipped.filter((item) => item.reason === 'too_big').map((item) => item.id);
  const others = engine.skipped.filter((item) => item.reason !== 'too_big').map((item) => item.id);
  if (tooBig.length > 0)
    problems.push(`${counted(tooBig.length, 'item')} over 1 MB can't be backed up: ${shortList(tooBig)}`);
  if (others.length > 0) problems.push(`${counted(others.length, 'item')} can't be backed up: ${shortList(others)}`);
  return { line, problems };
}
