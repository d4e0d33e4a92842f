import { defineConfig } from '@playwright/test';

// One preview port per checkout, so that test runs in several checkouts on one machine never meet;
// NORVU_PREVIEW_PORT overrides it.
function previewPort(): number {
  const fromEnv = Number(process.env['NORVU_PREVIEW_PORT']);
  if (Number.isInteger(fromEnv) && fromEnv > 0) return fromEnv;
  let hash = 0;
  for (const ch of import.meta.dirname) hash = (hash * 31 + ch.charCodeAt(0)) >>> 0;
  return 41000 + (hash % 2000);
}

const PORT = previewPort();

// The page runs on the preview adapter, served from the built dist by Vite's
// preview server on the loopback address; Debian's Chromium drives it.
export default defineConfig({
  testDir: './e2e',
  // Screenshots and traces; the test command points this into its results folder, which it keeps.
  outputDir: process.env['NORVU_TEST_RESULTS'] ? `${process.env['NORVU_TEST_RESULTS']}/page-e2e` : 'test-results',
  timeout: 30_000,
  fullyParallel: false,
  workers: 1,
  reporter: [['list']],
  use: {
    baseURL: `http://127.0.0.1:${PORT}`,
    browserName: 'chromium',
    launchOptions: {
      executablePath: '/usr/bin/chromium',
      args: [
        '--headless',
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    },
  },
  webServer: {
    command: `npx vite build && npx vite preview --host 127.0.0.1 --port ${PORT} --strictPort`,
    url: `http://127.0.0.1:${PORT}/`,
    reuseExistingServer: false,
    timeout: 120_000,
  },
});
