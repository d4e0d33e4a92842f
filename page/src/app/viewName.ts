export type ViewName = 'main' | 'panel' | 'interview' | 'repo';

// The window's page path carries its view in the query: none for main, else ?view=<name>.
export function viewFromSearch(search: string): ViewName {
  const view = new URLSearchParams(search).get('view');
  return view === 'panel' || view === 'interview' || view === 'repo' ? view : 'main';
}

/** What this page renders: a side window's view inside the program, else the main window (or the panel's preview frame). */
export type ViewChoice = 'repo' | 'interview' | 'panel' | 'panelPreview' | 'main';

export function chooseView(view: ViewName, inShell: boolean): ViewChoice {
  if (inShell) return view;
  return view === 'panel' ? 'panelPreview' : 'main';
}

/** Side windows and the panel's preview frame draw on a transparent page. */
export function hasTransparentPage(choice: ViewChoice): boolean {
  return choice === 'panel' || choice === 'interview' || choice === 'panelPreview';
}

/** Whether this page runs the main window's start-up (it owns the product's state). */
export function runsMainWindow(choice: ViewChoice): boolean {
  return choice === 'main' || choice === 'panelPreview';
}
