import type { ViewName } from './viewName';

const titles: Record<ViewName, string> = {
  main: 'norvu',
  panel: 'norvu side panel',
  interview: 'norvu interview',
  repo: 'norvu collect context',
};

export function App({ view }: { view: ViewName }) {
  return (
    <main className={`view view-${view}`} data-testid="view">
      <h1>{titles[view]}</h1>
    </main>
  );
}
