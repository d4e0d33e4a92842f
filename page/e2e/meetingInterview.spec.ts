import { expect, test, type Page } from '@playwright/test';
import { keepScreenshot } from './screenshots';

// The meeting page's interview boxes in the preview: marking a calendar meeting as an interview with
// its role and its pop-up's tabs, and Interview mode for a live call without a meeting.

type Mark = { isInterview: boolean; role: { title: string; company: string }; tabs?: { title: string }[] };

/** The marks the page holds, once the interview stores are loaded. */
async function marks(page: Page): Promise<Record<string, Mark>> {
  return page.evaluate(() => {
    const store = window.norvu?.['interviewMeetings'] as { marks: Record<string, Mark> } | undefined;
    return store?.marks ?? {};
  });
}

test('a meeting marked as an interview, its role and tabs, then recorded with its tabs in the pop-up', async ({
  page,
}, testInfo) => {
  test.setTimeout(60_000);
  await page.goto('/?page=event');
  await expect(page.getByRole('heading', { name: 'Acme pilot review', level: 1 })).toBeVisible();
  const markButton = page.getByRole('button', { name: 'Mark as interview' });
  await expect(markButton).toBeVisible();
  await keepScreenshot(page, testInfo, 'meeting-unmarked');

  // By keyboard: the button takes focus and Enter marks the meeting.
  await markButton.focus();
  await page.keyboard.press('Enter');
  const box = page.locator('.interview-box');
  await expect(box.getByRole('heading', { name: 'INTERVIEW' })).toBeVisible();
  await expect(box.getByText('norvu starts in Interview mode when this call starts.')).toBeVisible();
  await expect(box.getByRole('button', { name: 'Open' })).toHaveCount(0);
  await expect(box.getByRole('textbox', { name: 'Role' })).toHaveAttribute('placeholder', 'Senior Software Engineer');
  await box.getByRole('textbox', { name: 'Role' }).fill('Staff Engineer');
  await page.keyboard.press('Tab');
  await expect(box.getByRole('textbox', { name: 'Company' })).toBeFocused();
  await page.keyboard.type('Acme');
  await box.getByRole('textbox', { name: 'Job description' }).fill('Payments platform, Python and Go.');
  await box.getByRole('textbox', { name: 'About you' }).fill('Ten years of backend work.');
  await expect(
    box.getByText(
      'About you and your stories are shared by every interview. Stories and prompts are in Settings › Interview.',
    ),
  ).toBeVisible();

  await expect(box.getByRole('heading', { name: "THE POP-UP'S TABS" })).toBeVisible();
  const chips = box.locator('.interview-box__tab');
  await expect(chips).toHaveText(['Code & system design', 'Behavioral']);
  await box.getByRole('button', { name: '+ Add another tab' }).click();
  await expect(chips).toHaveText(['Code & system design', 'Behavioral ×', 'Behavioral 2 ×']);
  await box.getByRole('button', { name: '+ Add another tab' }).click();
  await expect(chips).toHaveText(['Code & system design', 'Behavioral ×', 'Behavioral 2 ×', 'Behavioral 3 ×']);
  await box.getByRole('button', { name: 'Remove Behavioral 3' }).click();
  await expect(chips).toHaveText(['Code & system design', 'Behavioral ×', 'Behavioral 2 ×']);
  await keepScreenshot(page, testInfo, 'meeting-interview');
  // At the main window's smallest width the box still fits its page.
  await page.setViewportSize({ width: 900, height: 720 });
  await expect(box.getByRole('button', { name: '+ Add another tab' })).toBeVisible();
  await keepScreenshot(page, testInfo, 'meeting-interview-narrow');
  await page.setViewportSize({ width: 1280, height: 720 });

  const marked = Object.values(await marks(page));
  expect(marked).toHaveLength(1);
  expect(marked[0]).toMatchObject({ isInterview: true, role: { title: 'Staff Engineer', company: 'Acme' } });
  expect(marked[0]?.tabs?.map((tab) => tab.title)).toEqual(['Code & system design', 'Behavioral', 'Behavioral 2']);

  // Recording the marked meeting starts Interview mode and shows the pop-up with the meeting's own tabs.
  await page.getByRole('button', { name: 'Start now' }).click();
  const popup = page.getByTestId('interview');
  await expect(popup.getByRole('tab', { name: 'Behavioral 2' })).toBeVisible({ timeout: 15_000 });
  await expect(popup.getByRole('tab', { name: 'Code & system design' })).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(popup).toHaveCount(0);
  // Live, the box opens the pop-up again.
  await expect(box.getByRole('button', { name: 'Open' })).toBeVisible();
  await keepScreenshot(page, testInfo, 'meeting-interview-live');
  await box.getByRole('button', { name: 'Open' }).click();
  await expect(popup.getByRole('tab', { name: 'Behavioral 2' })).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(popup).toHaveCount(0);
});

test('a meeting whose title suggests an interview asks, and a live call without one turns Interview mode on', async ({
  page,
}, testInfo) => {
  test.setTimeout(60_000);
  await page.goto('/');
  await page.getByRole('button', { name: /Mock interview practice/ }).click();
  await expect(page.getByRole('heading', { name: 'Mock interview practice', level: 1 })).toBeVisible();
  const box = page.locator('.interview-box');
  await expect(box.getByRole('heading', { name: 'Is this an interview?' })).toBeVisible();
  await expect(
    box.getByText('Mark it, add the role, and norvu has your answers and code ready when it starts.'),
  ).toBeVisible();
  await keepScreenshot(page, testInfo, 'meeting-suggested');

  // Said not to be one, it offers only the small button; marked after all, the box opens.
  await box.getByRole('button', { name: 'Not an interview' }).click();
  await page.getByRole('button', { name: 'Mark as interview' }).click();
  await expect(box.getByRole('heading', { name: 'INTERVIEW' })).toBeVisible();
  await expect(
    box.getByText('With no video link to detect, norvu starts recording at the meeting time while it is open.'),
  ).toBeVisible();
  await box.getByRole('button', { name: 'Not an interview' }).click();
  await expect(page.getByRole('button', { name: 'Mark as interview' })).toBeVisible();

  // A new note records without a meeting: "Technical interview" turns Interview mode on.
  await page.getByRole('button', { name: 'Back', exact: true }).click();
  await page.getByRole('button', { name: 'New note' }).click();
  const technical = page.getByRole('button', { name: 'Technical interview' });
  await expect(technical).toBeVisible({ timeout: 15_000 });
  await keepScreenshot(page, testInfo, 'live-no-interview');
  await technical.click();
  await expect(box.getByRole('heading', { name: 'Interview mode' })).toBeVisible();
  const popup = page.getByTestId('interview');
  // Turning it on while recording shows the pop-up, with the interview tabs.
  await expect(popup.getByRole('tab', { name: 'Code & system design' })).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(popup).toHaveCount(0);
  await keepScreenshot(page, testInfo, 'live-interview-mode');
  await box.getByRole('button', { name: 'Open' }).click();
  await expect(popup).toBeVisible();
  await page.keyboard.press('Escape');
  await box.getByRole('button', { name: 'Turn off' }).click();
  await expect(technical).toBeVisible();
});

test('a call with a saved interview session reopens its tabs in the pop-up', async ({ page }, testInfo) => {
  await page.goto('/');
  // The first sample call, once the library has read it, gets an interview session of two tabs.
  const call = await page.evaluate(async () => {
    type Library = { calls: { id: string; title: string }[] };
    const library = () => window.norvu?.['library'] as Library | undefined;
    for (let i = 0; i < 100 && !library()?.calls.length; i++) await new Promise((r) => setTimeout(r, 100));
    const first = library()?.calls[0];
    if (!first) throw new Error('no sample call');
    const session = {
      tabs: [
        {
          setup: { id: 'code-1', kind: 'code', title: 'Code & system design', length: 'both' },
          turns: [],
          guides: [
            {
              at: '2026-03-01T10:15:30Z',
              guide: { language: 'python', sayFirst: 'Use a set.', file: 'a = 1', fileName: 'a.py', complete: true },
              screenshots: [],
            },
          ],
        },
        {
          setup: { id: 'talk-2', kind: 'behavioral', title: 'Behavioral 2', length: 'both' },
          turns: [
            {
              id: 'turn-1',
              question: 'Tell me about a conflict.',
              withScreen: false,
              reply: { talk: { _0: { concise: 'I listened first, then we agreed on a test.' } } },
              state: { done: {} },
            },
          ],
          guides: [],
        },
      ],
    };
    const adapter = window.norvuPreview?.adapter as { writeText(path: string, text: string): Promise<void> };
    await adapter.writeText(`calls/${first.id}/interview.json`, JSON.stringify(session));
    return first;
  });
  await page
    .getByRole('button', { name: new RegExp(call.title) })
    .first()
    .click();
  const reopen = page.getByRole('button', { name: "Reopen this call's pop-up" });
  await expect(reopen).toBeVisible();
  await keepScreenshot(page, testInfo, 'call-page-session');
  await reopen.click();
  const popup = page.getByTestId('interview');
  await expect(popup.getByRole('tab', { name: 'Behavioral 2' })).toBeVisible();
  await expect(popup.getByRole('tab', { name: 'Code & system design' })).toHaveAttribute('aria-selected', 'true');
  await expect(popup.getByText('Use a set.')).toBeVisible();
  await popup.getByRole('tab', { name: 'Behavioral 2' }).click();
  await expect(popup.getByText('I listened first, then we agreed on a test.')).toBeVisible();
  await keepScreenshot(page, testInfo, 'call-session-reopened');
});
