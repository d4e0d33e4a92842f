// @vitest-environment node
// The backup deletes only what it saw deleted: over random sequences of edits, deletions and cycles
// in which call files cannot be looked at or read, and the server answers what it should not (a
// "deleted" for a call it never held, a refused cursor, an answer that cannot be read), no call the
// user kept leaves this device or is held as deleted by the account.
// Replay a failure with SYNC_PROPERTY_SEED=<seed> (and SYNC_PROPERTY_PATH=<path> from the report).
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { ServerError } from '../foundation/serverApi';
import { SyncEngine } from './syncEngine';
import { memoryHost } from './testing/memoryHost';
import { callRecord } from './testing/syncFixtures';

const KEYS = ['c1', 'c2', 'c3'] as const;
type Key = (typeof KEYS)[number];
const callPath = (key: Key) => `calls/${key}/call.json`;

/** How one call file answers during a cycle. */
type FileFault = 'none' | 'no_stamp' | 'no_stamp_no_read';
/** How the server answers during a cycle. */
type ServerFault = 'none' | 'deleted_for_new' | 'refused_cursor' | 'unreadable_pull' | 'missing_call';

type Step =
  | { kind: 'write'; key: Key; notes: string }
  | { kind: 'delete'; key: Key }
  | { kind: 'cycle'; files: Record<Key, FileFault>; server: ServerFault };

const step: fc.Arbitrary<Step> = fc.oneof(
  fc.record({ kind: fc.constant('write' as const), key: fc.constantFrom(...KEYS), notes: fc.string({ maxLength: 8 }) }),
  fc.record({ kind: fc.constant('delete' as const), key: fc.constantFrom(...KEYS) }),
  fc.record({
    kind: fc.constant('cycle' as const),
    files: fc.record({
      c1: fc.constantFrom<FileFault>('none', 'no_stamp', 'no_stamp_no_read'),
      c2: fc.constantFrom<FileFault>('none', 'no_stamp', 'no_stamp_no_read'),
      c3: fc.constantFrom<FileFault>('none', 'no_stamp', 'no_stamp_no_read'),
    }),
    server: fc.constantFrom<ServerFault>(
      'none',
      'deleted_for_new',
      'refused_cursor',
      'unreadable_pull',
      'missing_call',
    ),
  }),
);

async function runSteps(steps: Step[]): Promise<void> {
  const host = memoryHost();
  const engine = new SyncEngine(host);
  const files = host.files;
  let fileFaults: Partial<Record<string, FileFault>> = {};
  let serverFault: ServerFault = 'none';

  const stat = files.stat;
  host.files.stat = async (paths) =>
    (await stat(paths)).map((entry, i) => ((fileFaults[paths[i] ?? ''] ?? 'none') === 'none' ? entry : undefined));
  const readText = files.readText;
  host.files.readText = async (path) => {
    if (fileFaults[path] === 'no_stamp_no_read' && files.files.has(path)) throw 'Input/output error (os error 5)';
    return readText(path);
  };
  const push = host.push;
  host.push = async (token, changes) => {
    const results = await push(token, changes);
    if (serverFault === 'missing_call') return results.map(() => ({ status: 'missing_call', stale: [] }));
    if (serverFault !== 'deleted_for_new') return results;
    // As a server would answer that held the call as deleted and would not restore it.
    return results.map((result, i) => {
      const change = changes[i];
      return change?.type === 'call' && change.restore ? { status: 'deleted', stale: [] } : result;
    });
  };
  const pull = host.pull;
  host.pull = async (token, since) => {
    if (serverFault === 'refused_cursor' && since !== 0) throw new ServerError(400, 'invalid_since');
    if (serverFault === 'unreadable_pull') throw new ServerError(200, 'bad_response');
    return pull(token, since);
  };

  // What the user holds: a call written and not deleted by the user since; and what the user ever deleted.
  const kept = new Set<Key>();
  const deletedByUser = new Set<Key>();
  for (const s of steps) {
    if (s.kind === 'write') {
      files.seed(callPath(s.key), JSON.stringify(callRecord({ id: s.key, notes: s.notes })));
      kept.add(s.key);
    } else if (s.kind === 'delete') {
      await files.remove(callPath(s.key));
      kept.delete(s.key);
      deletedByUser.add(s.key);
    } else {
      fileFaults = Object.fromEntries(KEYS.map((key) => [callPath(key), s.files[key]]));
      serverFault = s.server;
      await engine.run();
      fileFaults = {};
      serverFault = 'none';
    }
    for (const key of kept) expect(files.files.has(callPath(key)), `${key} stays on this device`).toBe(true);
    for (const [key, held] of host.server.calls) {
      if (held.deleted) expect(deletedByUser.has(key as Key), `${key} was never deleted by the user`).toBe(true);
    }
  }
  // A quiet cycle at the end backs up every kept call.
  await engine.run();
  expect(engine.lastError).toBeUndefined();
  for (const key of kept) expect(host.server.calls.get(key)?.deleted).toBe(false);
}

describe('the backup deletes only what it saw deleted', () => {
  it('over random edits, deletions, unreadable files and untrustworthy answers', async () => {
    const seed = Number(process.env.SYNC_PROPERTY_SEED ?? Date.now() % 2 ** 31);
    const path = process.env.SYNC_PROPERTY_PATH;
    console.info(`backup deletions property: seed ${seed}`);
    await fc.assert(
      fc.asyncProperty(fc.array(step, { minLength: 1, maxLength: 12 }), (steps) => runSteps(steps)),
      { seed, ...(path ? { path } : {}), numRuns: 150 },
    );
  }, 60_000);
});
