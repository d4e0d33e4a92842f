import { expect, test } from '@playwright/test';

declare global {
  interface Window {
    receivedSnapshots?: unknown[];
  }
}

// Two preview windows of one browser share the cross-tab channel, as the
// program's windows share the shell's events.
test('a snapshot broadcast in one preview window reaches the other', async ({ context }) => {
  const main = await context.newPage();
  const panel = await context.newPage();
  await main.goto('/');
  await panel.goto('/?view=panel');
  await expect(main.getByTestId('view')).toBeVisible();
  await expect(panel.getByTestId('panel')).toBeVisible();

  await panel.evaluate(() => {
    const preview = window.norvuPreview;
    if (!preview) throw new Error('not running on the preview adapter');
    window.receivedSnapshots = [];
    preview.adapter.listen('panel-state', (payload) => window.receivedSnapshots?.push(payload));
  });
  const snapshot = { status: 'listening', lines: [{ speaker: 'them', text: 'How does the pilot work?' }] };
  await main.evaluate(async (payload) => {
    await window.norvuPreview?.adapter.broadcast('panel-state', payload);
  }, snapshot);

  await expect.poll(() => panel.evaluate(() => window.receivedSnapshots)).toEqual([snapshot]);
});
