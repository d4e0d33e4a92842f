import { useEffect, useState } from 'react';
import { Overlay } from '../foundation/ui';
import { useApp } from './appReact';
import { InterviewPreviewView, RepoPreviewView } from './sideViews';

/**
 * In the browser preview the interview and collector windows open inside the main window, shown and
 * hidden by the preview's channels as the program shows and hides the real windows.
 */
export function PreviewSideOverlays() {
  const { adapter } = useApp();
  const [interview, setInterview] = useState(false);
  const [repo, setRepo] = useState(false);
  useEffect(() => {
    if (adapter.kind !== 'browser') return;
    const offInterview = adapter.listen('preview-interview', (shown) => setInterview(shown === true));
    const offRepo = adapter.listen('preview-repo', (shown) => setRepo(shown === true));
    return () => {
      offInterview();
      offRepo();
    };
  }, [adapter]);
  return (
    <>
      {interview && (
        <Overlay
          label="norvu interview"
          onClose={() => void adapter.hideInterview()}
          className="preview-side preview-side--interview"
        >
          <InterviewPreviewView />
        </Overlay>
      )}
      {repo && (
        <Overlay
          label="norvu collect context"
          onClose={() => void adapter.hideRepo()}
          className="preview-side preview-side--repo"
        >
          <RepoPreviewView />
        </Overlay>
      )}
    </>
  );
}
