export type ViewName = 'main' | 'panel' | 'interview' | 'repo';

// The window's page path carries its view in the query: none for main, else ?view=<name>.
export function viewFromSearch(search: string): ViewName {
  const view = new URLSearchParams(search).get('view');
  return view === 'panel' || view === 'interview' || view === 'repo' ? view : 'main';
}
