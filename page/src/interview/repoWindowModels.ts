// The collector window over the window mirror: the main page sends the collector's state as a whole
// `RepoSnapshot` and applies the window's `RepoCommand`s.
import { z } from 'zod';
import type { Adapter } from '../foundation/adapterTypes';
import { LocalModel, RemoteModel, serveWindow, type MirrorModel } from '../foundation/mirror';
import { readerOf } from '../foundation/records';
import type { RepoCollector } from './repoCollector';

export const RepoSnapshot = z.object({
  phase: z.enum(['idle', 'collecting', 'finishing', 'review']),
  paused: z.boolean(),
  reading: z.boolean(),
  count: z.number(),
  error: z.string().optional(),
  target: z.string().optional(),
  files: z.array(
    z.object({
      path: z.string(),
      lineCount: z.number(),
      missing: z.array(z.tuple([z.number(), z.number()])),
      conflicts: z.array(z.number()),
      hasUnnumberedPages: z.boolean(),
      selected: z.boolean(),
    }),
  ),
});
export type RepoSnapshot = z.infer<typeof RepoSnapshot>;
export type RepoFileRow = RepoSnapshot['files'][number];

export const RepoCommand = z.discriminatedUnion('kind', [
  z.object({ kind: z.literal('start'), target: z.string().optional() }),
  z.object({ kind: z.literal('pause') }),
  z.object({ kind: z.literal('done') }),
  z.object({ kind: z.literal('select'), path: z.string(), selected: z.boolean() }),
  z.object({ kind: z.literal('add') }),
  z.object({ kind: z.literal('close') }),
]);
export type RepoCommand = z.infer<typeof RepoCommand>;

type Collector = Pick<
  RepoCollector,
  | 'phase'
  | 'paused'
  | 'reading'
  | 'count'
  | 'error'
  | 'target'
  | 'preview'
  | 'selected'
  | 'start'
  | 'togglePause'
  | 'done'
  | 'setSelected'
  | 'add'
  | 'subscribe'
>;

export interface RepoWindowSources {
  collector: Collector;
  windows: Pick<Adapter, 'hideRepo'>;
}

export function makeRepoSnapshot({ collector }: RepoWindowSources): RepoSnapshot {
  const snapshot: RepoSnapshot = {
    phase: collector.phase,
    paused: collector.paused,
    reading: collector.reading,
    count: collector.count,
    files: collector.preview.files.map((file) => ({
      path: file.path,
      lineCount: file.lineCount,
      missing: file.missing.map(([first, last]): [number, number] => [first, last]),
      conflicts: [...file.conflicts],
      hasUnnumberedPages: file.hasUnnumberedPages,
      selected: collector.selected.has(file.path),
    })),
  };
  if (collector.error !== undefined) snapshot.error = collector.error;
  if (collector.target !== undefined) snapshot.target = collector.target;
  return snapshot;
}

export function handleRepoCommand({ collector, windows }: RepoWindowSources, command: RepoCommand): void {
  const hide = () => void windows.hideRepo().catch(() => undefined);
  switch (command.kind) {
    case 'start':
      return collector.start(command.target);
    case 'pause':
      return collector.togglePause();
    case 'done':
      return void collector.done();
    case 'select':
      return collector.setSelected(command.path, command.selected);
    case 'add':
      collector.add();
      return hide();
    case 'close':
      return hide();
  }
}

export type RepoModel = MirrorModel<RepoSnapshot, RepoCommand>;
type Channels = Pick<Adapter, 'broadcast' | 'listen'>;

export function serveRepoWindow(sources: RepoWindowSources, channels?: Channels): { request: () => void } {
  return serveWindow<RepoSnapshot, RepoCommand>({
    window: 'repo',
    stores: [sources.collector],
    snapshot: () => makeRepoSnapshot(sources),
    readAction: readerOf(RepoCommand),
    handle: (command) => handleRepoCommand(sources, command),
    ...(channels && { channels }),
  });
}

export class RepoRemoteModel extends RemoteModel<RepoSnapshot, RepoCommand> {
  constructor(initial: RepoSnapshot, channels?: Channels) {
    super({
      window: 'repo',
      initial,
      readSnapshot: readerOf(RepoSnapshot),
      repeatHello: true,
      ...(channels && { channels }),
    });
  }
}

export class RepoLocalModel extends LocalModel<RepoSnapshot, RepoCommand> {
  constructor(sources: RepoWindowSources) {
    super(
      [sources.collector],
      () => makeRepoSnapshot(sources),
      (command) => handleRepoCommand(sources, command),
    );
  }
}
