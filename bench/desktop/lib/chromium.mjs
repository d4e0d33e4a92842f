// Chromium as the desktop benchmarks' baseline: an app window on a page, in a profile of its own.

/** The browser's flags for a quiet app window in `profile`: nothing runs beside the page. */
export function chromiumFlags(profile) {
  return [
    `--user-data-dir=${profile}`,
    '--no-first-run',
    '--no-default-browser-check',
    '--disable-extensions',
    '--disable-sync',
    '--disable-component-update',
    '--disable-background-networking',
    '--password-store=basic',
    // the test machine runs everything as one user without namespaces for the sandbox
    '--no-sandbox',
  ];
}

/** Whether any process of the process group `group` is still alive. */
export function groupAlive(group) {
  try {
    process.kill(-group, 0);
    return true;
  } catch {
    return false;
  }
}
