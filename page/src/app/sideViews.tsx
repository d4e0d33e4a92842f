// The side windows' views. Each feature brings its own view on a remote model (inside the program) and
// on a local model (the browser preview); until one has landed, its window shows its name.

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
  return <SideWindowName window="panel" />;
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
  return (
    <div className="panel-preview-backdrop">
      <div className="panel-preview-frame">
        <SideWindowName window="panel" />
      </div>
    </div>
  );
}
