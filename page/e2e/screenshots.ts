import type { Page, TestInfo } from '@playwright/test';

/** Keeps a picture of what the test saw with the test results (the test command keeps them). */
export async function keepScreenshot(page: Page, testInfo: TestInfo, name: string): Promise<void> {
  const path = testInfo.outputPath(`${name}.png`);
  await page.screenshot({ path, fullPage: true });
  await testInfo.attach(name, { path, contentType: 'image/png' });
}
