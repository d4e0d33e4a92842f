import { expect, test, type Page } from '@playwright/test';
import { keepScreenshot } from './screenshots';

async function foldersFile(page: Page): Promise<{ folders: { name: string; icon: string; color: string }[] }> {
  const text = await page.evaluate(() => window.norvuPreview?.adapter.readText('folders.json'));
  return JSON.parse(text ?? '{"folders":[]}') as { folders: { name: string; icon: string; color: string }[] };
}

// A user files calls by folder: makes one from the sidebar, renames it, gives it an icon and a
// colour, and deletes it again, by keyboard where a user would.
test('folders: make, rename, icon, colour and delete', async ({ page }, testInfo) => {
  await page.goto('/');
  const sidebar = page.getByRole('navigation', { name: 'Main' });
  await expect(sidebar.getByText('Folders', { exact: true })).toBeVisible();
  await keepScreenshot(page, testInfo, 'sidebar-folders');

  await sidebar.getByRole('button', { name: '+ New folder' }).click();
  const naming = page.getByRole('dialog', { name: 'Folder name' });
  await expect(naming).toBeVisible();
  await expect(naming.getByRole('textbox', { name: 'Folder name' })).toBeFocused();
  await page.keyboard.type('  Acme  ');
  await keepScreenshot(page, testInfo, 'new-folder');
  await page.keyboard.press('Enter');
  await expect(naming).toBeHidden();

  await expect(page.getByRole('heading', { level: 1, name: 'Acme' })).toBeVisible();
  await expect(page.getByText('0 calls')).toBeVisible();
  await expect(page.getByText('Nothing here yet. Add a call from its page.')).toBeVisible();
  await expect(sidebar.getByRole('button', { name: 'Acme' })).toHaveAttribute('aria-current', 'page');
  await expect
    .poll(async () => (await foldersFile(page)).folders)
    .toEqual([expect.objectContaining({ name: 'Acme', icon: 'folder', color: '5BC8D6' })]);
  await keepScreenshot(page, testInfo, 'folder-page');

  await page.getByRole('button', { name: 'Rename' }).click();
  const field = page.getByRole('dialog', { name: 'Folder name' }).getByRole('textbox', { name: 'Folder name' });
  await expect(field).toHaveValue('Acme');
  await page.keyboard.press('Escape');
  await expect(field).toBeHidden();
  await expect(page.getByRole('button', { name: 'Rename' })).toBeFocused();
  await page.keyboard.press('Enter');
  await field.fill('Acme Corp');
  await page.keyboard.press('Enter');
  await expect(page.getByRole('heading', { level: 1, name: 'Acme Corp' })).toBeVisible();
  await expect(sidebar.getByRole('button', { name: 'Acme Corp' })).toBeVisible();

  await page.getByRole('combobox', { name: 'Folder icon' }).selectOption({ label: 'Briefcase' });
  await page.getByRole('combobox', { name: 'Folder color' }).selectOption({ label: 'Violet' });
  await expect
    .poll(async () => (await foldersFile(page)).folders)
    .toEqual([expect.objectContaining({ name: 'Acme Corp', icon: 'briefcase', color: 'A78BFA' })]);
  await expect(sidebar.locator('.folder-dot')).toHaveCSS('color', 'rgb(167, 139, 250)');
  await keepScreenshot(page, testInfo, 'folder-renamed');

  await page.getByRole('button', { name: 'Delete folder' }).click();
  const confirm = page.getByRole('dialog', { name: 'Delete folder' });
  await expect(confirm.getByText('Delete Acme Corp? The calls stay in your notes.')).toBeVisible();
  await keepScreenshot(page, testInfo, 'delete-folder');
  await confirm.getByRole('button', { name: 'Delete folder' }).click();
  await expect(page.getByRole('heading', { level: 1, name: 'Coming up' })).toBeVisible();
  await expect(sidebar.getByRole('button', { name: 'Acme Corp' })).toHaveCount(0);
  await expect.poll(async () => (await foldersFile(page)).folders).toEqual([]);

  await page.evaluate(() => (window.norvu?.navigation as { back(): void } | undefined)?.back());
  await expect(page.getByText('This folder was deleted.')).toBeVisible();
});

// A folder page longer than the window scrolls under its Back bar: the window itself never scrolls.
test.describe('a folder page taller than the window', () => {
  test.use({ viewport: { width: 1280, height: 300 } });
  test('scrolls to its end and keeps its Back bar', async ({ page }) => {
    await page.goto('/');
    await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: '+ New folder' }).click();
    await page.keyboard.type('Acme');
    await page.keyboard.press('Enter');
    const ask = page.getByRole('textbox', { name: 'Ask anything about Acme' });
    await ask.scrollIntoViewIfNeeded();
    await expect(ask).toBeInViewport({ ratio: 1 });
    await expect(page.locator('.folder-page__toolbar').getByRole('button', { name: 'Back' })).toBeInViewport({
      ratio: 1,
    });
  });
});
