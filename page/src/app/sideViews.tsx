// The side windows' views. Each feature brings its own view on a remote model (inside the program) and
// on a local model (the browser preview); until one has landed, its window shows its name.
import { useEffect, useState } from 'react';
import { PanelLocalModel, PanelRemoteModel } from '../live/panel/panelModels';
import { PanelWindow } from '../live/panel/PanelWindow';
import { InterviewWindow } from '../interview/InterviewWindow';
import { InterviewLocalModel, InterviewRemoteModel, makeInterviewSnapshot } from '../interview/interviewWindowModels';
import { RepoWindow } from '../interview/RepoWindow';
import { RepoLocalModel, RepoRemoteModel, makeRepoSnapshot } from '../interview/repoWindowModels';
import { useApp } from './appReact';

const sideTitles = {
  panel: 'norvu side panel',
  interview: 'norvu interview',
  repo: 'norvu collect context',
} as const;

function SideWindowName({ window }: { window: keyof typeof sideTitles }) {
  return (
    <main className="side-window-name" data-testid="view">
      <h1>{sideTitles[window]}</h1>
    </main>
  );
}

/** The side panel window, on the main window's snapshots. */
export function PanelWindowView() {
  const [model] = useState(() => new PanelRemoteModel());
  return <PanelWindow model={model} standalone />;
}

/** The interview window, on the main window's snapshots. */
export function InterviewWindowView() {
  const { interviewWindow } = useApp();
  // Until the main page answers, the window draws its own page's fresh stores.
  const [model] = useState(() =>
    interviewWindow ? new InterviewRemoteModel(makeInterviewSnapshot(interviewWindow)) : undefined,
  );
  return model ? <InterviewWindow model={model} standalone /> : <SideWindowName window="interview" />;
}

/** In the browser preview: the interview window drawn from the main page's stores. */
export function InterviewPreviewView() {
  const { interviewWindow } = useApp();
  const [model, setModel] = useState<InterviewLocalModel>();
  // Built in an effect so that closing the overlay drops its subscriptions to the stores.
  useEffect(() => {
    if (!interviewWindow) return;
    const local = new InterviewLocalModel(interviewWindow);
    setModel(local);
    return () => local.dispose();
  }, [interviewWindow]);
  return model ? <InterviewWindow model={model} standalone={false} /> : <SideWindowName window="interview" />;
}

/** The collector window, on the main window's snapshots. */
export function RepoWindowView() {
  const { repoWindow } = useApp();
  const [model] = useState(() => (repoWindow ? new RepoRemoteModel(makeRepoSnapshot(repoWindow)) : undefined));
  return model ? <RepoWindow model={model} /> : <SideWindowName window="repo" />;
}

/** In the browser preview: the collector window drawn from the main page's collector. */
export function RepoPreviewView() {
  const { repoWindow } = useApp();
  const [model, setModel] = useState<RepoLocalModel>();
  useEffect(() => {
    if (!repoWindow) return;
    const local = new RepoLocalModel(repoWindow);
    setModel(local);
    return () => local.dispose();
  }, [repoWindow]);
  return model ? <RepoWindow model={model} /> : <SideWindowName window="repo" />;
}

/** In a plain browser: the panel view, 380 px wide and at most 820 px high, on a gradient backdrop. */
export function PanelPreviewFrame() {
  const { panel } = useApp();
  const [model] = useState(() => (panel ? new PanelLocalModel(panel) : undefined));
  return (
    <div className="panel-preview-backdrop">
      <div className="panel-preview-frame">
        {model ? <PanelWindow model={model} standalone /> : <SideWindowName window="panel" />}
      </div>
    </div>
  );
}
