// The collector window: what is being read from the screen, then the review of the files it stitched
// together, each ticked to be added to the interview's context.
import { useStore } from '../foundation/hooks';
import { Button, Checkbox, ErrorLine } from '../foundation/ui';
import type { RepoCommand, RepoFileRow, RepoModel } from './repoWindowModels';
import './interviewWindow.css';

function files(count: number): string {
  return `${count} file${count === 1 ? '' : 's'}`;
}

/** The line under a file's path: its lines, the ranges never seen, conflicts and unnumbered pages. */
export function fileDetail(file: RepoFileRow): string {
  let text = `${file.lineCount} lines`;
  for (const [first, last] of file.missing) text += ` · lines ${first}–${last} missing`;
  if (file.conflicts.length > 0) text += ` · conflicting lines: ${file.conflicts.join(', ')}`;
  if (file.hasUnnumberedPages) text += ' · gaps cannot be checked without line numbers';
  return text;
}

export function RepoWindow({ model }: { model: RepoModel }) {
  const { state } = useStore(model);
  const act = (command: RepoCommand) => model.act(command);
  const review = state.phase === 'review';
  const ticked = state.files.filter((file) => file.selected);
  const tickedLines = ticked.reduce((sum, file) => sum + file.lineCount, 0);
  return (
    <div className="interview repo" data-testid="repo">
      <header className="interview-header" data-drag-region="">
        <span className="interview-brand">
          {review ? 'Review what was collected' : 'Collecting for Code & system design'}
        </span>
        <span className="interview-header-fill" />
        <button
          type="button"
          className="interview-icon-button"
          aria-label="Close collect context"
          title="Close collect context"
          onClick={() => act({ kind: 'close' })}
        >
          ×
        </button>
      </header>
      <div className="interview-code-body repo-body">
        {review ? (
          <p>{`${files(state.files.length)}, ready to add`}</p>
        ) : (
          <>
            <p>
              Open each file and scroll to the bottom. norvu grabs the screen whenever it changes and stitches the pages
              back into files.
            </p>
            <p className="interview-note">
              {`Reading the selected app${state.target !== undefined ? ` · ${state.target}` : ''}`}
            </p>
            <p className="interview-note" role="status">
              {`${state.count} screens taken${state.reading ? ' · reading…' : ''}`}
            </p>
          </>
        )}
        <ErrorLine>{state.error}</ErrorLine>
        <ul className="repo-files">
          {state.files.map((file) => {
            const doubtful = file.missing.length > 0 || file.conflicts.length > 0 || file.hasUnnumberedPages;
            return (
              <li key={file.path} className="repo-file">
                {review && (
                  <Checkbox
                    checked={file.selected}
                    onChange={(on) => act({ kind: 'select', path: file.path, selected: on })}
                  >
                    <span className="ui-visually-hidden">{`Include ${file.path}`}</span>
                  </Checkbox>
                )}
                <div>
                  <div className="repo-path">{file.path}</div>
                  <div className="interview-note">{fileDetail(file)}</div>
                </div>
                {review && doubtful && (
                  <Button size="small" variant="ghost" onClick={() => act({ kind: 'start', target: file.path })}>
                    Collect again
                  </Button>
                )}
              </li>
            );
          })}
        </ul>
      </div>
      <footer className="interview-footer">
        {review ? (
          <>
            <span>{`${files(ticked.length)} · ${tickedLines} lines`}</span>
            <span className="interview-header-fill" />
            <Button size="small" variant="ghost" onClick={() => act({ kind: 'start' })}>
              Keep collecting
            </Button>
            {ticked.length > 0 ? (
              <Button size="small" variant="primary" onClick={() => act({ kind: 'add' })}>
                {`Add ${files(ticked.length)}`}
              </Button>
            ) : (
              <Button size="small" onClick={() => act({ kind: 'close' })}>
                Close
              </Button>
            )}
          </>
        ) : state.phase === 'finishing' ? (
          <span role="status">Finishing reading…</span>
        ) : state.phase === 'collecting' ? (
          <>
            <span className="interview-header-fill" />
            <Button size="small" onClick={() => act({ kind: 'pause' })}>
              {state.paused ? 'Resume' : 'Pause'}
            </Button>
            <Button size="small" variant="primary" onClick={() => act({ kind: 'done' })}>
              Done
            </Button>
          </>
        ) : (
          <>
            <span className="interview-header-fill" />
            <Button size="small" onClick={() => act({ kind: 'close' })}>
              Close
            </Button>
          </>
        )}
      </footer>
    </div>
  );
}
