import { expect, test, type Locator, type Page } from '@playwright/test';
import { keepScreenshot } from './screenshots';

// What a keyboard user relies on in every view: Escape closes a dialog and gives focus back to what
// opened it, Tab stays inside the dialog on top, a tabbed-to control shows the focus ring, reduced
// motion stills the page, and the 380 px side panel never scrolls sideways.

const ACCENT = 'rgb(255, 176, 32)';
const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled])';

/** Makes a folder from the sidebar and lands on its page. */
async function folderPage(page: Page): Promise<void> {
  await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: '+ New folder' }).click();
  await page.keyboard.type('Audit');
  await page.keyboard.press('Enter');
  await expect(page.getByRole('heading', { level: 1, name: 'Audit' })).toBeVisible();
}

/** Opens the interview pop-up in Interview mode, whose "Collect context" opens the collector. */
async function interviewPopup(page: Page): Promise<void> {
  await page.keyboard.press('Control+Alt+Shift+KeyA');
  await page.getByTestId('interview').getByRole('combobox', { name: 'Modes' }).selectOption('Interview candidate');
}

interface DialogCase {
  name: string;
  /** Where the opener is. */
  setup?: (page: Page) => Promise<void>;
  opener: (page: Page) => Locator;
  dialog: (page: Page) => Locator;
}

const nav = (page: Page) => page.getByRole('navigation', { name: 'Main' });

const dialogs: DialogCase[] = [
  {
    name: 'feedback',
    opener: (page) => nav(page).getByRole('button', { name: 'Share feedback' }),
    dialog: (page) => page.getByRole('dialog', { name: 'Share feedback' }),
  },
  {
    name: 'search',
    opener: (page) => nav(page).getByRole('button', { name: /^Search/ }),
    dialog: (page) => page.getByRole('dialog', { name: 'Search' }),
  },
  {
    name: 'new-folder',
    opener: (page) => nav(page).getByRole('button', { name: '+ New folder' }),
    dialog: (page) => page.getByRole('dialog', { name: 'Folder name' }),
  },
  {
    name: 'rename-folder',
    setup: folderPage,
    opener: (page) => page.getByRole('button', { name: 'Rename' }),
    dialog: (page) => page.getByRole('dialog', { name: 'Folder name' }),
  },
  {
    name: 'delete-folder',
    setup: folderPage,
    opener: (page) => page.getByRole('button', { name: 'Delete folder' }),
    dialog: (page) => page.getByRole('dialog', { name: 'Delete folder' }),
  },
  {
    name: 'collector',
    setup: interviewPopup,
    opener: (page) => page.getByTestId('interview').getByRole('button', { name: 'Collect context' }),
    dialog: (page) => page.getByRole('dialog', { name: 'norvu collect context' }),
  },
];

for (const entry of dialogs) {
  test(`Escape closes the ${entry.name} dialog and focus goes back to its opener`, async ({ page }, testInfo) => {
    await page.goto('/');
    await expect(page.getByTestId('view')).toBeVisible();
    await entry.setup?.(page);
    const opener = entry.opener(page);
    await opener.focus();
    await page.keyboard.press('Enter');
    const dialog = entry.dialog(page);
    await expect(dialog).toBeVisible();

    // Tab goes round every one of the dialog's own controls and never leaves it.
    const position = () =>
      dialog.evaluate((card, selector) => {
        if (!card.contains(document.activeElement)) return -2;
        return [...card.querySelectorAll(selector)].indexOf(document.activeElement as Element);
      }, FOCUSABLE);
    const controls = await dialog.evaluate((card, selector) => card.querySelectorAll(selector).length, FOCUSABLE);
    const reached = new Set<number>();
    for (let i = 0; i <= controls; i++) {
      await page.keyboard.press('Tab');
      reached.add(await position());
    }
    expect([...reached].sort((a, b) => a - b)).toEqual([...Array(controls).keys()]);
    await keepScreenshot(page, testInfo, `audit-dialog-${entry.name}`);

    await page.keyboard.press('Escape');
    await expect(dialog).toHaveCount(0);
    await expect(opener).toBeFocused();
  });
}

test('the "New pack" field: Escape and Enter hand focus back to the button', async ({ page }, testInfo) => {
  await page.goto('/?page=knowledge');
  const button = page.getByRole('button', { name: 'New pack' });
  const field = page.getByRole('textbox', { name: 'Pack name, then Enter' });
  await button.focus();
  await page.keyboard.press('Enter');
  await expect(field).toBeFocused();
  await page.keyboard.press('Escape');
  await expect(button).toBeFocused();

  await page.keyboard.press('Enter');
  await page.keyboard.type('Audit pack');
  await keepScreenshot(page, testInfo, 'audit-new-pack');
  await page.keyboard.press('Enter');
  await expect(page.getByRole('button', { name: 'Audit pack' })).toBeVisible();
  await expect(button).toBeFocused();
});

test('a tabbed-to button shows the focus ring', async ({ page }, testInfo) => {
  await page.goto('/');
  const button = page.getByRole('button', { name: 'New note' });
  await expect(button).toBeVisible();
  for (let i = 0; i < 30 && !(await button.evaluate((b) => b === document.activeElement)); i++) {
    await page.keyboard.press('Tab');
  }
  await expect(button).toBeFocused();
  const ring = await button.evaluate((b) => {
    const style = getComputedStyle(b);
    return { style: style.outlineStyle, width: style.outlineWidth, color: style.outlineColor };
  });
  expect(ring).toEqual({ style: 'solid', width: '2px', color: ACCENT });
  await keepScreenshot(page, testInfo, 'audit-focus-ring');
  // A mouse click shows no ring.
  await button.blur();
  await page.getByRole('button', { name: 'Refresh' }).click();
  expect(await page.getByRole('button', { name: 'Refresh' }).evaluate((b) => getComputedStyle(b).outlineStyle)).toBe(
    'none',
  );
});

test('reduced motion turns transitions and animations off', async ({ page }, testInfo) => {
  const motion = async () => {
    await page.goto('/');
    const opener = nav(page).getByRole('button', { name: 'Share feedback' });
    await opener.focus();
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: 'Share feedback' });
    await expect(dialog).toBeVisible();
    return dialog.evaluate((card) => {
      const seconds = (value: string) => Math.max(...value.split(',').map((part) => parseFloat(part)));
      const button = card.querySelector('.ui-button') as HTMLElement;
      const cardStyle = getComputedStyle(card);
      return {
        animation: cardStyle.animationName === 'none' ? 0 : seconds(cardStyle.animationDuration),
        transition: seconds(getComputedStyle(button).transitionDuration),
      };
    });
  };
  const moving = await motion();
  expect(moving.animation).toBeGreaterThan(0.05);
  expect(moving.transition).toBeGreaterThan(0.05);

  await page.emulateMedia({ reducedMotion: 'reduce' });
  const still = await motion();
  expect(still.animation).toBeLessThan(0.001);
  expect(still.transition).toBeLessThan(0.001);
  await keepScreenshot(page, testInfo, 'audit-reduced-motion');
});

/** Everything in `root` that scrolls sideways or reaches past its edges, by a pixel or more. */
function sidewaysOverflow(root: Locator): Promise<string[]> {
  return root.evaluate((frame) => {
    const edge = frame.getBoundingClientRect();
    const found: string[] = [];
    for (const element of [frame, ...frame.querySelectorAll<HTMLElement>('*')]) {
      const box = element.getBoundingClientRect();
      if (box.width === 0 || element.closest('[aria-hidden="true"]')) continue;
      const name = `${element.tagName.toLowerCase()}.${element.className} "${(element.textContent ?? '').slice(0, 24)}"`;
      const scrolls = getComputedStyle(element).overflowX;
      if ((scrolls === 'auto' || scrolls === 'scroll') && element.scrollWidth > element.clientWidth + 1) {
        found.push(`${name} scrolls sideways`);
      }
      if (box.left < edge.left - 1 || box.right > edge.right + 1) found.push(`${name} reaches past the edge`);
    }
    return found;
  });
}

test('the side panel at 380 px never scrolls sideways and shows its buttons whole', async ({ page }, testInfo) => {
  test.setTimeout(60_000);
  await page.goto('/?view=panel');
  const panel = page.getByTestId('panel');
  await expect(panel.getByText('Not recording')).toBeVisible();
  expect((await panel.boundingBox())?.width).toBe(380);
  expect(await sidewaysOverflow(panel)).toEqual([]);

  await panel.getByRole('button', { name: 'Start recording (Ctrl+Shift+L)' }).click();
  await expect(panel.locator('.say-label')).toHaveText('SAY', { timeout: 20_000 });
  await panel.getByRole('tab', { name: 'Live notes' }).click();
  expect(await sidewaysOverflow(panel)).toEqual([]);
  await keepScreenshot(page, testInfo, 'audit-panel-380');
});
