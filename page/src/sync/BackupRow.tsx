// The Backup row of Settings' "Your data" while signed in: the status line, then each problem in
// the error colour. The page redraws every 30 s, so the ages move on.
import { useStore, useTick } from '../foundation/hooks';
import { ErrorLine, Row } from '../foundation/ui';
import type { SyncEngine } from './syncEngine';
import { syncStatusText } from './syncStatus';

export function BackupRow({ engine }: { engine: SyncEngine }) {
  useStore(engine);
  useTick(30_000);
  const { line, problems } = syncStatusText(engine, new Date());
  return (
    <Row
      title="Backup"
      detail={
        <>
          <span data-testid="backup-status">{line}</span>
          {problems.map((problem) => (
            <ErrorLine key={problem}>{problem}</ErrorLine>
          ))}
        </>
      }
    />
  );
}
