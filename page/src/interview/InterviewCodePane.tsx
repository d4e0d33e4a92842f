// The interview's code pane: the solution's versions with what to say first, what changed, the file or its
// walkthrough and the word-for-word script, the tests' state, the tray of screens and the copy button.
import { useEffect, useState } from 'react';
import type { Adapter } from '../foundation/adapterTypes';
import { Button, ErrorLine } from '../foundation/ui';
import { isClarification } from './codeGuide';
import { codeForCopy } from './codeForCopy';
import type {
  InterviewCommand,
  InterviewSnapshot,
  WindowSolution,
  WindowTab,
  WindowTestState,
} from './interviewWindowState';
import { interviewTexts as t } from './interviewWindowTexts';
import { simpleText } from './simpleText';

type Act = (command: InterviewCommand) => void;

function currentVersionOf(solution: WindowSolution | undefined) {
  if (!solution) return undefined;
  const index = solution.currentVersionIndex ?? solution.versions.length - 1;
  return { index, version: solution.versions[index] ?? solution.versions.at(-1) };
}

/** The last line of the output that holds anything. */
export function lastNonEmptyLine(output: string): string {
  return (
    output
      .split(/\r?\n/)
      .map((line) => line.trim())
      .filter((line) => line !== '')
      .at(-1) ?? ''
  );
}

export function testStateText(tests: WindowTestState, repaired: boolean): string | undefined {
  switch (tests.kind) {
    case 'notRun':
      return undefined;
    case 'running':
      return t.testsRunning;
    case 'repairing':
      return t.testsRepairing;
    case 'passed':
      return repaired ? t.testsPassAfterFix : t.testsPass;
    case 'failed':
      return `Tests fail: ${lastNonEmptyLine(tests.output)}`;
    case 'unavailable':
      return tests.output;
  }
}

export function CodePane({
  state,
  tab,
  act,
  windows,
}: {
  state: InterviewSnapshot;
  tab: WindowTab;
  act: Act;
  windows: Pick<Adapter, 'copy'>;
}) {
  const id = tab.setup.id;
  const solution = state.solutions[id];
  const current = currentVersionOf(solution);
  const version = current?.version;
  const guide = version?.guide;
  const generating = solution?.generating === true;
  const [copy, setCopy] = useState<'idle' | 'copied' | 'failed'>('idle');
  useEffect(() => setCopy('idle'), [id, current?.index]);
  const hasGuide =
    guide !== undefined &&
    (guide.sayFirst !== '' || guide.file !== '' || guide.walkthrough !== '' || guide.clarification);
  // The text goes to the clipboard from this window during the click, where the web view allows it.
  const copyFile = () => {
    if (!guide) return;
    void windows.copy(codeForCopy(guide.file)).then(
      (took) => setCopy(took ? 'copied' : 'failed'),
      () => setCopy('failed'),
    );
  };
  const tests = version ? testStateText(version.tests, version.repaired) : undefined;
  return (
    <section className="interview-code" aria-label={t.codeTitle}>
      <div className="interview-pane-head">
        <h2>{t.codeTitle}</h2>
        <Button size="small" onClick={() => act({ kind: 'addScreen' })}>
          {t.addScreen}
        </Button>
        {generating ? (
          <Button size="small" onClick={() => act({ kind: 'stop', id })}>
            {t.stop}
          </Button>
        ) : (
          <Button size="small" variant="primary" onClick={() => act({ kind: 'solve', id })}>
            {t.solve}
          </Button>
        )}
      </div>
      {state.pendingDetail?.tab === id && (
        <div className="interview-detail">
          <span>{`New detail: ${state.pendingDetail.text}`}</span>
          <Button size="small" onClick={() => act({ kind: 'redo' })}>
            {t.redo}
          </Button>
          <Button size="small" variant="ghost" onClick={() => act({ kind: 'keepVersion' })}>
            {t.keepVersion}
          </Button>
        </div>
      )}
      {state.tray.length > 0 && (
        <div className="interview-tray">
          {state.tray.map((shot, index) => (
            <Button key={shot.id} size="small" variant="ghost" onClick={() => act({ kind: 'removeShot', id: shot.id })}>
              {`Screen ${index + 1} ×`}
            </Button>
          ))}
        </div>
      )}
      {state.trayNote !== undefined && <p className="interview-note">{state.trayNote}</p>}
      <div className="interview-code-body">
        {!hasGuide || !guide || !solution || !current ? (
          <div className="interview-empty">
            <p className="interview-empty-title">{t.noSolution}</p>
            <p>{t.noSolutionHint}</p>
          </div>
        ) : (
          <>
            {guide.sayFirst !== '' && (
              <div className="interview-say-first">
                <span className="interview-label">{t.sayFirst}</span>
                <p className="selectable">{guide.sayFirst}</p>
              </div>
            )}
            {guide.changes !== '' && (
              <div className="interview-changes">
                <span className="interview-label">{t.whatChanged}</span>
                {simpleText(guide.changes)}
              </div>
            )}
            <div className="interview-toolbar" role="toolbar" aria-label={t.versionsLabel}>
              {solution.versions.map((_, index) => (
                <button
                  key={index}
                  type="button"
                  className="interview-version"
                  aria-pressed={index === current.index}
                  onClick={() => act({ kind: 'version', id, index })}
                >
                  {`v${index + 1}`}
                </button>
              ))}
              <Button size="small" variant="ghost" onClick={() => act({ kind: 'walkthrough', id })}>
                {solution.showsWalkthrough ? guide.fileName || t.solutionName : t.walkthrough}
              </Button>
              <Button size="small" variant="ghost" disabled={guide.file === ''} onClick={copyFile}>
                {copy === 'copied' ? t.copied : t.copy}
              </Button>
            </div>
            {copy === 'failed' && <ErrorLine>{t.copyFailed}</ErrorLine>}
            {isClarification(guide) ? (
              <p className="interview-note">{t.clarification}</p>
            ) : solution.showsWalkthrough ? (
              guide.walkthrough !== '' ? (
                simpleText(guide.walkthrough)
              ) : (
                <p className="interview-note">{t.writingWalkthrough}</p>
              )
            ) : guide.file !== '' ? (
              <pre className="interview-file selectable">{guide.file}</pre>
            ) : generating ? (
              <p className="interview-note">{t.writingSolution}</p>
            ) : null}
            {guide.script !== '' && (
              <details className="interview-script">
                <summary>{t.wordForWord}</summary>
                <p className="selectable">{guide.script}</p>
              </details>
            )}
          </>
        )}
        {tests !== undefined && (
          <p className={`interview-tests interview-tests--${version?.tests.kind ?? 'notRun'}`} role="status">
            {tests}
          </p>
        )}
        {solution?.error !== undefined && (
          <div className="interview-error">
            <ErrorLine>{solution.error}</ErrorLine>
            <Button size="small" onClick={() => act({ kind: 'retryCode', id })}>
              {t.tryAgain}
            </Button>
          </div>
        )}
      </div>
    </section>
  );
}
