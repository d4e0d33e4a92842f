// The side windows' views. Each feature brings its own view on a remote model (inside the program) and
// on a local model (the browser preview); until one has landed, its window shows its name.
import { useState } from 'react';
import { PanelLocalModel, PanelRemoteModel } from '../live/panel/panelModels';
import { PanelWindow } from '../live/panel/PanelWindow';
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
  return <SideWindowName window="interview" />;
}

/** The collector window, on the main window's snapshots. */
export function RepoWindowView() {
  return <SideWindowName window="repo" />;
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
