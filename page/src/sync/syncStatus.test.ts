// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { agoText, syncStatusText, type SyncStatusFields } from './syncStatus';

const NOW = new Date('2025-03-01T12:00:00Z');
const minutesAgo = (m: number) => new Date(NOW.getTime() - m * 60_000);

describe('agoText', () => {
  it.each([
    [59 / 60, 'just now'],
    [2, '2 minutes ago'],
    [1, '1 minute ago'],
    [60, '1 hour ago'],
    [1439, '23 hours ago'],
    [1440, '1 day ago'],
    [3 * 1440 + 5, '3 days ago'],
  ])('%f minutes: %s', (minutes, text) => {
    expect(agoText(minutesAgo(minutes), NOW)).toBe(text);
  });
});

describe('syncStatusText', () => {
  const quiet: SyncStatusFields = {
    lastSyncedAt: undefined,
    failingSince: undefined,
    failures: 0,
    lastError: undefined,
    storageFull: false,
    skipped: [],
    waitingOn: undefined,
    switchProblem: undefined,
  };

  it.each<[string, Partial<SyncStatusFields>, string, string[]]>([
    ['before the first cycle', {}, 'Backing up to your norvu account…', []],
    ['after a cycle', { lastSyncedAt: NOW }, 'Backed up to your norvu account · last synced just now', []],
    [
      '2 failures in the first minute',
      { lastSyncedAt: minutesAgo(5), failingSince: minutesAgo(1), failures: 2, lastError: 'network' },
      'Backed up to your norvu account · last synced 5 minutes ago',
      [],
    ],
    [
      'the third failure',
      { failingSince: minutesAgo(1), failures: 3, lastError: 'network' },
      'Backing up to your norvu account…',
      [
        "Backup hasn't worked for a while (last tried 1 minute ago). norvu keeps trying, and everything stays on this PC. (network)",
      ],
    ],
    [
      '2 minutes after the first failure, then every problem in order',
      {
        failingSince: minutesAgo(2),
        failures: 1,
        lastError: 'http_500',
        storageFull: true,
        waitingOn: 'quota',
        skipped: [
          { id: 'big.md', reason: 'too_big' },
          ...['a', 'b', 'c', 'd'].map((id) => ({ id, reason: 'name' as const })),
        ],
      },
      'Backing up to your norvu account…',
      [
        'norvu storage is full. New changes stay on this PC until there is room.',
        "Backup hasn't worked for a while (last tried 2 minutes ago). norvu keeps trying, and everything stays on this PC. (http_500)",
        'Some changes are waiting to be backed up (quota).',
        "1 item over 1 MB can't be backed up: big.md",
        "4 items can't be backed up: a, b, c and 1 more",
      ],
    ],
  ])('%s', (_name, fields, line, problems) => {
    expect(syncStatusText({ ...quiet, ...fields }, NOW)).toEqual({ line, problems });
  });

  it('names an account switch that cannot be made', () => {
    const { problems } = syncStatusText({ ...quiet, switchProblem: 'already exists: calls' }, NOW);
    expect(problems).toEqual([expect.stringContaining('(already exists: calls)')]);
  });
});
