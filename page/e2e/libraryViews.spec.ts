import { expect, test, type Page } from '@playwright/test';
import { keepScreenshot } from './screenshots';

/** Presses Tab until the control named `name` has focus, as a keyboard user reaches it. */
async function tabTo(page: Page, name: string, limit = 80): Promise<void> {
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press('Tab');
    const focused = await page.evaluate(() => {
      const element = document.activeElement as HTMLElement | null;
      return (element?.getAttribute('aria-label') || element?.textContent || '').trim();
    });
    if (focused === name) return;
  }
  throw new Error(`Tab never reached ${name}`);
}

/** The preview's saved calls, once the library has read them. */
async function savedCalls(page: Page): Promise<{ id: string; title: string }[]> {
  return page.evaluate(async () => {
    type Library = { calls: { id: string; title: string }[] };
    const library = () => window.norvu?.['library'] as Library | undefined;
    for (let i = 0; i < 100 && !library()?.calls.length; i++) await new Promise((r) => setTimeout(r, 100));
    return (library()?.calls ?? []).map(({ id, title }) => ({ id, title }));
  });
}

test('the home page reads as written and its ask bar gets a cited answer', async ({ page }, testInfo) => {
  await page.goto('/');
  await savedCalls(page);
  await expect(page.getByRole('heading', { name: 'Coming up', level: 1 })).toBeVisible();
  await expect(page.getByRole('button', { name: 'New note' })).toHaveAttribute(
    'title',
    'Start a new note and record it',
  );
  // The calendar card: the preview's meetings with their times; the recent calls under day labels.
  await expect(page.getByRole('button', { name: /Acme pilot review/ })).toBeVisible();
  await expect(page.getByRole('button', { name: /Globex intro call/ })).toContainText('9:30 – 10:00 AM');
  await expect(page.getByRole('button', { name: 'Refresh' })).toBeVisible();
  await expect(page.getByRole('button', { name: /Acme discovery call/ })).toContainText('Dana Kim, Sam Ortiz');
  await expect(page.getByRole('button', { name: 'List recent todos' })).toBeVisible();
  await keepScreenshot(page, testInfo, 'home');

  // With ?setup the setup card shows even for a signed-in user with calls.
  await page.goto('/?setup');
  await expect(page.getByRole('heading', { name: 'Set up norvu' })).toBeVisible();
  await expect(page.getByText('A few things, once.')).toBeVisible();
  await expect(page.getByText(/^Signed in( as .+)?\.$/)).toBeVisible();
  await expect(
    page.getByText('norvu listens to your default microphone. Your mic is your side of the call.'),
  ).toBeVisible();
  await expect(
    page.getByText('norvu hears the other side from your speakers or headset output. No setting needed.'),
  ).toBeVisible();
  await expect(page.getByText('Google Calendar, through your norvu sign-in.')).toBeVisible();
  await expect(page.getByRole('button', { name: /Start listening/ })).toBeEnabled();
  await keepScreenshot(page, testInfo, 'home-setup');

  // Ask by keyboard: the answer streams into the chat page with its numbered citation and call button.
  await tabTo(page, 'Ask anything');
  await page.keyboard.type('What did Acme want?');
  await page.keyboard.press('Enter');
  // The chat holds the question now, not the starters; its heading stays for reading.
  await expect(page.getByRole('button', { name: 'What did I promise this week?' })).toHaveCount(0);
  await expect(page.getByRole('heading', { name: 'Ask your calls', level: 1 })).toBeFocused();
  await expect(page.getByText('What did Acme want?')).toBeVisible();
  await expect(page.getByText('what your calls say')).toHaveCSS('font-weight', '700');
  await expect(page.getByText('The pilot runs two weeks on their own calls.')).toBeVisible();
  const source = page.getByRole('button', { name: /^1\s/ });
  await expect(source).toBeVisible();
  await expect(page.getByLabel('Source 1')).toHaveText('1');
  await keepScreenshot(page, testInfo, 'chat-answer');
  const title = ((await source.textContent()) ?? '').replace(/^1/, '').trim();
  await source.focus();
  await page.keyboard.press('Enter');
  await expect(page.getByRole('textbox', { name: 'Title' })).toHaveValue(title);

  // Back to the chat: "New chat" empties it and shows the starters.
  await page.getByRole('button', { name: 'Back', exact: true }).click();
  await page.getByRole('button', { name: 'New chat' }).click();
  await expect(page.getByRole('heading', { name: 'Ask your calls' })).toBeVisible();
  await expect(
    page.getByText('norvu answers from your saved calls and your calendar, and cites the calls it used.'),
  ).toBeVisible();
  for (const starter of [
    'What did I promise this week?',
    'Prep me for my next meeting',
    'Which prospects asked about pricing?',
    'List my open action items from recent calls',
  ]) {
    await expect(page.getByRole('button', { name: starter })).toBeVisible();
  }
  await keepScreenshot(page, testInfo, 'chat-starters');
});

interface SavedCall {
  title: string;
  notes: string;
  summary?: { overview: string; actionItems: { text: string; done: boolean }[] };
}

async function readCall(page: Page, id: string): Promise<SavedCall> {
  const text = await page.evaluate((callId) => window.norvuPreview?.adapter.readText(`calls/${callId}/call.json`), id);
  return JSON.parse(text ?? '{}') as SavedCall;
}

test('a call page: title, my notes and an action item by keyboard, and notes written again', async ({
  page,
}, testInfo) => {
  test.setTimeout(60_000);
  await page.goto('/');
  const calls = await savedCalls(page);
  const id = calls.find((call) => call.title === 'Acme discovery call')?.id ?? '';
  await page.getByRole('button', { name: /Acme discovery call/ }).click();

  const title = page.getByRole('textbox', { name: 'Title' });
  await expect(title).toHaveValue('Acme discovery call');
  await expect(page.getByText(/^\w+day, \w+ \d+ · \d+:\d\d [AP]M · 32 min · Zoom$/)).toBeVisible();
  for (const label of [
    'Summary',
    'Action items',
    'Follow-ups',
    'Follow-up email',
    'Coaching',
    'My notes',
    'Transcript',
  ]) {
    await expect(page.getByRole('heading', { name: label, exact: true })).toBeVisible();
  }
  await expect(page.getByText('Them · 0:20')).toBeVisible();
  await keepScreenshot(page, testInfo, 'call-page');

  // The title: Enter ends editing and saves it.
  await title.focus();
  await page.keyboard.press('End');
  await page.keyboard.type(' (pilot)');
  await page.keyboard.press('Enter');
  await expect.poll(async () => (await readCall(page, id)).title).toBe('Acme discovery call (pilot)');

  // An action item toggled from the keyboard.
  const box = page.getByRole('checkbox', { name: 'Mark as done' }).first();
  await box.focus();
  await page.keyboard.press('Space');
  await expect.poll(async () => (await readCall(page, id)).summary?.actionItems[0]?.done).toBe(true);
  await expect(page.getByRole('checkbox', { name: 'Mark as not done' }).first()).toBeFocused();

  // Regenerate while typing in "My notes": the notes are written, and the typed text survives.
  await page.getByRole('button', { name: 'Regenerate summary' }).click();
  await expect(page.getByRole('button', { name: 'Writing…' })).toBeDisabled();
  await expect(page.getByText('Writing your notes…')).toBeVisible();
  const notes = page.getByRole('textbox', { name: 'My notes' });
  await notes.focus();
  await page.keyboard.press('Control+A');
  await page.keyboard.type('Ask Dana about the budget owner.');
  await expect(page.getByText(/replacing their manual reporting/)).toBeVisible({ timeout: 20_000 });
  await expect(page.getByRole('button', { name: 'Regenerate summary' })).toBeEnabled();
  await expect(notes).toHaveValue('Ask Dana about the budget owner.');
  await keepScreenshot(page, testInfo, 'call-page-rewritten');
  await page.keyboard.press('Tab');
  await expect.poll(async () => (await readCall(page, id)).notes).toBe('Ask Dana about the budget owner.');
  const saved = await readCall(page, id);
  expect(saved.title).toBe('Acme discovery call (pilot)');
  expect(saved.summary?.overview).toContain('replacing their manual reporting');
});

test('an upcoming meeting from the calendar and a call from the palette', async ({ page }, testInfo) => {
  await page.goto('/');
  await savedCalls(page);
  await page.getByRole('button', { name: /Globex intro call/ }).click();
  await expect(page.getByRole('heading', { name: 'Globex intro call', level: 1 })).toBeVisible();
  await expect(
    page.getByText('Tomorrow · 9:30 – 10:00 AM').or(page.getByText(/^\w+day, \w+ \d+ · 9:30 – 10:00 AM$/)),
  ).toBeVisible();
  await expect(page.getByText('Jo Park', { exact: true })).toBeVisible();
  await expect(page.getByRole('button', { name: /^Join / })).toBeVisible();
  await expect(page.getByRole('textbox', { name: 'Notes' })).toHaveAttribute(
    'placeholder',
    'Write notes, or ask the chat below what this call is about',
  );
  await expect(page.getByText(/^Starts \d+:\d\d [AP]M$/)).toBeVisible();
  await expect(page.getByRole('button', { name: 'Start now' })).toBeVisible();

  // The meeting's ask bar opens on focus with the starters of a coming meeting; Escape collapses it.
  await page.getByRole('textbox', { name: 'Ask anything' }).focus();
  await expect(page.getByRole('heading', { name: 'Ask about this meeting' })).toBeVisible();
  for (const starter of ['Prep me for this call', 'What should I ask?', 'What do I owe them?']) {
    await expect(page.getByRole('button', { name: starter })).toBeVisible();
  }
  await keepScreenshot(page, testInfo, 'meeting-upcoming');
  await page.keyboard.press('Escape');
  await expect(page.getByRole('heading', { name: 'Ask about this meeting' })).toHaveCount(0);
  await page.getByRole('textbox', { name: 'Ask anything' }).focus();
  await page.keyboard.type('Who is Jo?');
  await page.keyboard.press('Enter');
  await expect(page.getByRole('heading', { name: "This meeting's chat" })).toBeVisible();
  await expect(page.getByText('The pilot runs two weeks on their own calls.')).toBeVisible();
  await keepScreenshot(page, testInfo, 'meeting-chat');

  // The palette finds a saved call by a word of its title and opens its page.
  await page.keyboard.press('Control+k');
  await page.keyboard.type('renewal');
  await expect(page.getByRole('option', { name: 'Initech renewal check-in' })).toBeVisible();
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await expect(page.getByRole('textbox', { name: 'Title' })).toHaveValue('Initech renewal check-in');

  // Its trash button takes it off the home page.
  await page.getByRole('button', { name: "Move to norvu's trash" }).click();
  await expect(page.getByRole('heading', { name: 'Coming up', level: 1 })).toBeVisible();
  await expect(page.getByRole('button', { name: /Acme discovery call/ })).toBeVisible();
  await expect(page.getByRole('button', { name: /Initech renewal check-in/ })).toHaveCount(0);
});

test('the action items, knowledge and answer card pages', async ({ page }, testInfo) => {
  await page.goto('/');
  await savedCalls(page);
  await page.getByRole('button', { name: /^Action items/ }).click();
  await expect(page.getByRole('heading', { name: 'Open action items', level: 1 })).toBeVisible();
  const item = page.getByText('Send the pilot plan and pricing for forty seats');
  await expect(item).toBeVisible();
  const box = page.getByRole('checkbox', { name: 'Mark as done' }).first();
  await box.focus();
  await page.keyboard.press('Space');
  // A ticked item stays on the page, struck through, until the page is left.
  await expect(page.getByRole('checkbox', { name: 'Mark as not done' }).first()).toBeFocused();
  await keepScreenshot(page, testInfo, 'action-items');

  await page.getByRole('button', { name: 'Knowledge and prompts' }).click();
  await expect(page.getByRole('heading', { name: 'Knowledge and prompts', level: 1 })).toBeVisible();
  await expect(
    page.getByText(
      'norvu answers from general knowledge, and takes facts about you and your company only from your pack. Files live in ~/.local/share/Norvu/knowledge.',
    ),
  ).toBeVisible();
  await expect(page.getByRole('button', { name: 'Sales', pressed: true })).toBeVisible();
  await expect(page.getByRole('button', { name: 'product.md' })).toHaveAttribute('aria-current', 'page');
  await expect(page.getByRole('textbox', { name: 'product.md' })).toBeEnabled();
  await expect(page.getByText('Saved', { exact: true })).toBeVisible();
  await page.getByRole('textbox', { name: 'product.md' }).focus();
  await page.keyboard.press('End');
  await page.keyboard.type('\nPilots run two weeks.');
  await expect(page.getByText('Unsaved changes')).toBeVisible();
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await expect(page.getByText('Saved', { exact: true })).toBeVisible();
  expect(await page.evaluate(() => window.norvuPreview?.adapter.readText('knowledge/Sales/product.md'))).toContain(
    'Pilots run two weeks.',
  );
  await expect(
    page.getByText('Buttons in the side panel during a call. Each writes a SAY card from the live call.'),
  ).toBeVisible();
  await keepScreenshot(page, testInfo, 'knowledge');

  await page.getByRole('button', { name: /^Answer cards/ }).click();
  await expect(page.getByRole('heading', { name: 'Answer cards' })).toBeVisible();
  await expect(
    page.getByText(
      'Your exact answers to questions that keep coming up. When someone asks one, norvu shows the card instantly, matched on your PC with no AI request.',
    ),
  ).toBeVisible();
  await expect(page.getByText('YOUR CARDS', { exact: true })).toBeVisible();
  await expect(page.getByRole('button', { name: 'Add card' })).toBeVisible();
  await expect(page.getByRole('button', { name: 'Build from pack and calls' })).toBeVisible();
  await expect(
    page.getByText('Building keeps your cards and adds new ones. Review every answer before a call.'),
  ).toBeVisible();
  // "a | b ||" in the alternates keeps two of them.
  const alternates = page.getByRole('textbox', { name: 'Other ways people ask it, separated by |' }).first();
  await alternates.fill('a | b ||');
  await alternates.blur();
  await expect(alternates).toHaveValue('a | b');
  await keepScreenshot(page, testInfo, 'answer-cards');
  await expect
    .poll(async () => {
      const text = await page.evaluate(() => window.norvuPreview?.adapter.readText('knowledge/Sales/cards.json'));
      return (JSON.parse(text ?? '[]') as { alternates: string[] }[]).some(
        (card) => JSON.stringify(card.alternates) === '["a","b"]',
      );
    })
    .toBe(true);
});
