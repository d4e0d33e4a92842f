// Named handles on the page's stores, reachable as `window.norvu.<name>`: end-to-end tests read and drive
// the real page through them (inside the program through the test control channel's page scripts),
// and they help when trying things from the web inspector. Only the main window's page registers them.

declare global {
  interface Window {
    norvu?: Record<string, unknown>;
  }
}

export function exposeHandle(name: string, value: unknown): void {
  if (typeof window === 'undefined') return;
  window.norvu ??= {};
  window.norvu[name] = value;
}
