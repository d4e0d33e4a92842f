/** The main window: the sidebar beside the current page. */
export function MainWindow() {
  return (
    <main className="main-window" data-testid="view">
      <h1 className="ui-title">norvu</h1>
    </main>
  );
}
