import AxeBuilder from '@axe-core/playwright';
import { expect, test, type Locator, type Page } from '@playwright/test';
import { keepScreenshot } from './screenshots';

// What keyboard and screen-reader users rely on in every window: no critical or serious finding of
// axe-core's WCAG 2.1 A/AA rules, focus that never falls to the page body, a transcript that scrolls
// by keyboard, focus rings that show whatever the pointer does, and side-panel text that reads over
// any desktop.

const WCAG = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];
// A page without a level-one heading or a main landmark leaves a screen reader nowhere to start.
const STRUCTURE = ['page-has-heading-one', 'landmark-one-main'];

/**
 * Every critical or serious finding of axe-core in the page as it stands (in `within` only, for a
 * dialog on top of a page already seen), and every structure finding of the whole page.
 */
async function axeFindings(page: Page, view: string, within?: string): Promise<string[]> {
  // A view that is still fading in reads fainter than it is drawn: its entrance is let finish first.
  await page.evaluate(async (selector) => {
    const root = selector ? document.querySelector(selector) : document.body;
    const entrances = document.getAnimations().filter((animation) => {
      const effect = animation.effect as KeyframeEffect | null;
      return effect?.target && root?.contains(effect.target) && effect.getTiming().iterations !== Infinity;
    });
    await Promise.all(entrances.map((animation) => animation.finished.catch(() => undefined)));
  }, within);
  const axe = new AxeBuilder({ page })
    .withTags(WCAG)
    .options({ rules: Object.fromEntries(STRUCTURE.map((rule) => [rule, { enabled: within === undefined }])) });
  const results = await (within === undefined ? axe : axe.include(within)).analyze();
  return results.violations
    .filter((v) => v.impact === 'critical' || v.impact === 'serious' || STRUCTURE.includes(v.id))
    .flatMap((v) => v.nodes.map((node) => `${view}: ${v.id} (${v.impact}) at ${node.target.join(' ')}`));
}

type Controller = { suggestion: unknown; transcript: { applyFinal(speaker: string, text: string, at: number): void } };

/** Runs a script with the preview's live-call controller, then lets the views redraw. */
function withController(page: Page, script: string): Promise<void> {
  return page.evaluate((body) => {
    const controller = window.norvuPreview?.['liveCall'] as (Controller & { notify(): void }) | undefined;
    if (!controller) throw new Error('no live call in this page');
    new Function('controller', body)(controller);
    controller.notify();
  }, script);
}

/** The preview's saved calls, once the library has read them. */
async function libraryRead(page: Page): Promise<void> {
  await page.waitForFunction(
    () => ((window.norvu?.['library'] as { calls: unknown[] }) ?? { calls: [] }).calls.length > 0,
  );
}

/** Today at noon, so that the calendar's first meeting falls today and Home shows its "Today" marker. */
async function atNoon(page: Page): Promise<void> {
  const noon = new Date();
  noon.setHours(12, 0, 0, 0);
  await page.clock.install({ time: noon });
}

/** Finds a meeting in the search palette and opens it. */
async function openFromPalette(page: Page, title: string): Promise<void> {
  await page.keyboard.press('Control+k');
  await page.keyboard.type(title);
  await page.getByRole('option', { name: title }).click();
}

const nav = (page: Page) => page.getByRole('navigation', { name: 'Main' });
const heading = (page: Page, name: string | RegExp) => page.getByRole('heading', { level: 1, name });

// ---------- Colours, as the page computes them ----------

type Rgba = [number, number, number, number];

/** WCAG's contrast ratio of two opaque colours. */
function contrast(a: Rgba, b: Rgba): number {
  const channel = (c: number) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  const luminance = ([r, g, b]: Rgba) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (light + 0.05) / (dark + 0.05);
}

/**
 * Each text in `root` with its colour and the colour behind it: the backgrounds of its containers up to
 * the root laid over `desktop`, and its own colour laid over that. Disabled controls are left out, as
 * WCAG leaves them out.
 */
function textColours(root: Locator, desktop: Rgba): Promise<{ text: string; colour: Rgba; behind: Rgba }[]> {
  return root.evaluate((frame, under) => {
    const parse = (value: string): [number, number, number, number] => {
      const parts = (value.match(/[\d.]+/g) ?? []).map(Number);
      return [parts[0] ?? 0, parts[1] ?? 0, parts[2] ?? 0, parts[3] ?? 1];
    };
    const over = (top: number[], below: number[], alpha: number) =>
      [0, 1, 2].map((i) => alpha * (top[i] ?? 0) + (1 - alpha) * (below[i] ?? 0)).concat(1) as [
        number,
        number,
        number,
        number,
      ];
    const found: {
      text: string;
      colour: [number, number, number, number];
      behind: [number, number, number, number];
    }[] = [];
    for (const element of [frame, ...frame.querySelectorAll<HTMLElement>('*')]) {
      const own = [...element.childNodes].some((node) => node.nodeType === Node.TEXT_NODE && node.textContent?.trim());
      const box = element.getBoundingClientRect();
      if (!own || box.width === 0 || element.closest(':disabled, [aria-hidden="true"]')) continue;
      const chain: Element[] = [];
      for (let at: Element | null = element; at && frame.contains(at); at = at.parentElement) chain.unshift(at);
      let behind = [...under] as [number, number, number, number];
      let opacity = 1;
      for (const at of chain) {
        const style = getComputedStyle(at);
        opacity *= Number(style.opacity);
        const background = parse(style.backgroundColor);
        behind = over(background, behind, (background[3] ?? 1) * opacity);
      }
      const colour = parse(getComputedStyle(element).color);
      found.push({
        text: (element.textContent ?? '').trim().slice(0, 40),
        colour: over(colour, behind, (colour[3] ?? 1) * opacity),
        behind,
      });
    }
    return found;
  }, desktop);
}

const WHITE: Rgba = [255, 255, 255, 1];

/** Texts of the side panel that read under 4.5:1 over a white desktop. */
async function faintPanelText(page: Page, view: string): Promise<string[]> {
  const texts = await textColours(page.getByTestId('panel'), WHITE);
  return texts
    .map((each) => ({ ...each, ratio: contrast(each.colour, each.behind) }))
    .filter((each) => each.ratio < 4.5)
    .map((each) => `${view}: "${each.text}" at ${each.ratio.toFixed(2)}:1`);
}

// ---------- The axe pass ----------

test('axe finds nothing critical or serious in the views the walk-through opens', async ({ page }, testInfo) => {
  test.setTimeout(120_000);
  const findings: string[] = [];
  const look = async (view: string, within?: string) => {
    findings.push(...(await axeFindings(page, view, within)));
    await keepScreenshot(page, testInfo, `axe-${view}`);
  };

  await atNoon(page);
  await page.goto('/');
  await libraryRead(page);
  await expect(page.locator('.coming-up__today')).toBeVisible();
  await look('home');

  await page.keyboard.press('Control+k');
  await page.keyboard.type('go');
  await look('palette', '[role="dialog"]');
  await page.keyboard.press('Escape');

  await nav(page).getByRole('button', { name: 'Share feedback' }).click();
  await look('feedback', '[role="dialog"]');
  await page.keyboard.press('Escape');

  await page.getByRole('textbox', { name: 'Ask anything' }).fill('What did Acme want?');
  await page.keyboard.press('Enter');
  await expect(page.getByText('The pilot runs two weeks on their own calls.')).toBeVisible();
  await look('chat-answer');

  await nav(page)
    .getByRole('button', { name: /^Action items/ })
    .click();
  await look('action-items');
  await page.locator('.action-items__open').first().click();
  await expect(page.getByRole('textbox', { name: 'Title' })).toBeVisible();
  await look('call-page');

  await nav(page).getByRole('button', { name: 'Knowledge and prompts' }).click();
  await expect(page.getByRole('textbox', { name: 'product.md' })).toBeEnabled();
  await look('knowledge');
  await page.getByRole('button', { name: /^Answer cards/ }).click();
  await look('answer-cards');

  await openFromPalette(page, 'Globex intro call');
  await expect(heading(page, 'Globex intro call')).toBeVisible();
  await page.getByRole('button', { name: 'Mark as interview' }).click();
  await page.getByRole('textbox', { name: 'Ask anything' }).focus();
  await look('meeting-upcoming');

  await page.keyboard.press('Control+Alt+Shift+KeyA');
  await page.getByTestId('interview').getByRole('combobox', { name: 'Modes' }).selectOption('Interview candidate');
  await expect(page.getByTestId('interview').getByRole('tab', { name: 'Behavioral' })).toBeVisible();
  await look('interview', '[role="dialog"]');
  await page.keyboard.press('Escape');

  await nav(page).getByRole('button', { name: 'Settings' }).click();
  await look('settings');
  // The setup stays on top until it is finished: it is the main window's last view here.
  await page.getByRole('button', { name: 'Rerun setup' }).click();
  await expect(page.getByRole('dialog', { name: 'Set up norvu' })).toBeVisible();
  await look('setup', '[role="dialog"]');

  // The side panel, over a white desktop at the lowest opacity the setting allows.
  await page.addInitScript(() => localStorage.setItem('norvu.prefs', JSON.stringify({ panelOpacity: 0 })));
  await page.goto('/?view=panel');
  const panel = page.getByTestId('panel');
  await expect(panel.getByText('Not recording')).toBeVisible();
  const panelLook = async (view: string) => {
    findings.push(...(await faintPanelText(page, view)));
    await look(view);
  };
  await panelLook('panel-idle');
  await withController(
    page,
    `controller.loadSample('suggestion');
     for (let i = 0; i < 6; i++) controller.transcript.applyFinal('you', 'We can set the pilot up on your own data this week.', Date.now());`,
  );
  await expect(panel.locator('.talk-share')).toBeVisible();
  await panel.getByRole('textbox', { name: 'Ask anything' }).focus();
  await panelLook('panel-suggestion');
  await panel.getByRole('tab', { name: 'Live notes' }).click();
  await panelLook('panel-live-notes');

  expect(findings).toEqual([]);
});

// ---------- Where focus goes ----------

interface FocusCase {
  /** What the user does. */
  action: string;
  /** The window it happens in. */
  at: '/' | '/?view=panel';
  act: (page: Page) => Promise<void>;
  /** Where focus must be afterwards. */
  focus: (page: Page) => Locator;
}

async function pressOn(target: Locator, key = 'Enter'): Promise<void> {
  await target.focus();
  await target.press(key);
}

const interview = (page: Page) => page.getByTestId('interview');
const panel = (page: Page) => page.getByTestId('panel');
const sayCard = (page: Page) => panel(page).getByRole('region', { name: 'Suggestion' });
const meetingField = (page: Page) => page.getByRole('textbox', { name: 'Ask anything' });
const lengthShortcut = 'Concise, Expanded, or both';

const focusCases: FocusCase[] = [
  {
    action: "Enter on a call in Home's list",
    at: '/',
    act: (page) => pressOn(page.getByRole('button', { name: /Acme discovery call/ })),
    focus: (page) => heading(page, 'Acme discovery call'),
  },
  {
    action: '"Back" from a call page',
    at: '/',
    act: (page) => pressOn(page.getByRole('button', { name: 'Back', exact: true })),
    focus: (page) => heading(page, 'Coming up'),
  },
  {
    action: 'Enter on a call in Open action items',
    at: '/',
    act: async (page) => {
      await nav(page)
        .getByRole('button', { name: /^Action items/ })
        .click();
      await pressOn(page.getByRole('button', { name: /^Acme discovery call/ }));
    },
    focus: (page) => heading(page, 'Acme discovery call'),
  },
  {
    action: 'the trash button on a call page',
    at: '/',
    act: (page) => pressOn(page.getByRole('button', { name: "Move to norvu's trash" })),
    focus: (page) => heading(page, 'Coming up'),
  },
  {
    action: '"Go to settings" in the palette',
    at: '/',
    act: async (page) => {
      await page.keyboard.press('Control+k');
      await page.keyboard.type('go to settings');
      await page.keyboard.press('Enter');
    },
    focus: (page) => heading(page, 'Settings'),
  },
  {
    action: 'rebinding an interview shortcut, while it waits and after',
    at: '/',
    act: async (page) => {
      await pressOn(page.getByRole('button', { name: new RegExp(`^${lengthShortcut}:`) }));
      await expect.soft(page.getByRole('button', { name: 'Press new keys…' }), 'waiting for keys').toBeFocused();
      await page.keyboard.press('Control+Alt+KeyL');
    },
    focus: (page) => page.getByRole('button', { name: `${lengthShortcut}: Ctrl Alt L` }),
  },
  {
    action: "asking from Home's ask bar, once the answer is in",
    at: '/',
    act: async (page) => {
      await nav(page).getByRole('button', { name: 'Home' }).click();
      await pressOn(meetingField(page));
      await page.keyboard.type('What did Acme want?');
      await page.keyboard.press('Enter');
      await expect(page.getByText('The pilot runs two weeks on their own calls.')).toBeVisible();
    },
    focus: (page) => heading(page, 'Ask your calls'),
  },
  {
    action: "Tab from a meeting's ask field, past the chat's collapse button",
    at: '/',
    act: async (page) => {
      await openFromPalette(page, 'Globex intro call');
      await expect(heading(page, 'Globex intro call')).toBeVisible();
      await meetingField(page).focus();
      await page.keyboard.press('Tab');
      await page.keyboard.press('Tab');
    },
    focus: (page) => page.getByRole('button', { name: 'Prep me for this call' }),
  },
  {
    action: "Escape in a meeting's ask bar",
    at: '/',
    act: async (page) => {
      await pressOn(meetingField(page), 'Escape');
      await expect(page.getByRole('heading', { name: 'Ask about this meeting' })).toHaveCount(0);
    },
    focus: meetingField,
  },
  {
    action: "removing one of an interview meeting's tab chips",
    at: '/',
    act: async (page) => {
      await page.getByRole('button', { name: 'Mark as interview' }).click();
      await page.getByRole('button', { name: '+ Add another tab' }).click();
      await page.getByRole('button', { name: '+ Add another tab' }).click();
      await pressOn(page.getByRole('button', { name: 'Remove Behavioral 2' }));
    },
    focus: (page) => page.getByRole('button', { name: 'Remove Behavioral 3' }),
  },
  {
    action: "ArrowRight on the interview window's tabs",
    at: '/',
    act: async (page) => {
      await page.keyboard.press('Control+Alt+Shift+KeyA');
      await interview(page).getByRole('combobox', { name: 'Modes' }).selectOption('Interview candidate');
      await pressOn(interview(page).getByRole('tab', { name: 'Code & system design' }), 'ArrowRight');
    },
    focus: (page) => interview(page).getByRole('tab', { name: 'Behavioral', selected: true }),
  },
  {
    action: "End, then Home, on the interview window's tabs",
    at: '/',
    act: async (page) => {
      await page.keyboard.press('End');
      await expect.soft(interview(page).getByRole('tab').last(), 'End').toBeFocused();
      await page.keyboard.press('Home');
    },
    focus: (page) => interview(page).getByRole('tab', { name: 'Code & system design', selected: true }),
  },
  {
    action: 'Delete on an interview tab that can close',
    at: '/',
    act: async (page) => {
      await interview(page).getByRole('button', { name: 'Add a copy of this tab' }).click();
      await pressOn(interview(page).getByRole('tab', { name: 'Code & system design 2' }), 'Delete');
      await expect.soft(interview(page).getByRole('tab'), 'the tab closed').toHaveCount(2);
    },
    focus: (page) => interview(page).getByRole('tab', { selected: true }),
  },
  {
    action: "Tab from the panel's ask field",
    at: '/?view=panel',
    act: async (page) => {
      await withController(page, "controller.loadSample('suggestion')");
      await pressOn(panel(page).getByRole('textbox', { name: 'Ask anything' }), 'Tab');
    },
    focus: (page) => panel(page).locator('.panel-chat-starters button').first(),
  },
  {
    action: '"Shorter" on the answer card, which turns to THINKING',
    at: '/?view=panel',
    act: async (page) => {
      await pressOn(panel(page).getByRole('button', { name: 'Shorter', exact: true }));
      await expect(panel(page).locator('.say-label')).toHaveText('THINKING');
    },
    focus: sayCard,
  },
  {
    action: "a new answer arriving while focus is on the card's buttons",
    at: '/?view=panel',
    act: async (page) => {
      await expect(panel(page).locator('.say-label')).toHaveText('SAY', { timeout: 15_000 });
      await panel(page).getByRole('button', { name: 'Copy' }).focus();
      await withController(page, "controller.suggestion = { kind: 'thinking', question: 'And the price?' }");
      await expect(panel(page).locator('.say-label')).toHaveText('THINKING');
    },
    focus: sayCard,
  },
];

test('focus goes somewhere expected after each of these actions, never to the page body', async ({
  page,
}, testInfo) => {
  test.setTimeout(120_000);
  let at = '';
  for (const entry of focusCases) {
    if (entry.at !== at) {
      at = entry.at;
      await page.goto(at);
      if (at === '/') await libraryRead(page);
    }
    await entry.act(page);
    await expect.soft(entry.focus(page), entry.action).toBeFocused();
  }
  await keepScreenshot(page, testInfo, 'focus-panel-thinking');
});

test('the transcript scrolls by keyboard and stays where the reader left it', async ({ page }, testInfo) => {
  await page.goto('/?view=panel');
  await withController(
    page,
    `controller.loadSample('suggestion');
     for (let i = 0; i < 40; i++) controller.transcript.applyFinal(i % 2 ? 'you' : 'them', 'Line ' + i + ' of a long call.', Date.now());`,
  );
  const transcript = panel(page).getByRole('tabpanel', { name: 'Transcript' });
  const fromEnd = () => transcript.evaluate((box) => box.scrollHeight - box.scrollTop - box.clientHeight);
  const say = (text: string) =>
    withController(page, `controller.transcript.applyFinal('them', ${JSON.stringify(text)}, Date.now())`);
  await expect.poll(fromEnd).toBeLessThan(2);

  // It is a Tab stop of its own, right after its tabs.
  await panel(page).getByRole('tab', { name: 'Transcript' }).focus();
  await page.keyboard.press('Tab');
  await expect(transcript).toBeFocused();

  // Keys that scroll up leave the end, and new lines no longer pull the reader back down.
  await page.keyboard.press('PageUp');
  await page.keyboard.press('ArrowUp');
  await say('A question while the reader is up the page?');
  await expect(panel(page).getByText('A question while the reader is up the page?')).toBeAttached();
  await page.waitForTimeout(300);
  expect(await fromEnd()).toBeGreaterThan(100);
  await keepScreenshot(page, testInfo, 'transcript-scrolled-up');

  // Back at the end by keyboard, new lines are followed again.
  await page.keyboard.press('End');
  await expect.poll(fromEnd).toBeLessThan(2);
  await say('And one more after the reader came back.');
  await expect.poll(fromEnd).toBeLessThan(2);
});

// ---------- Focus rings ----------

/** The ring a focused field shows (drawn on it or on the box around it), and its contrast with what is behind. */
async function ringContrast(field: Locator): Promise<number> {
  const ring = await field.evaluate((element) => {
    const parse = (value: string) => (value.match(/[\d.]+/g) ?? []).map(Number);
    for (let at: HTMLElement | null = element as HTMLElement, up = 0; at && up < 3; at = at.parentElement, up++) {
      const style = getComputedStyle(at);
      if (style.outlineStyle === 'none' || parseFloat(style.outlineWidth) < 2) continue;
      let behind: number[] = [11, 11, 12];
      for (let under = at.parentElement; under; under = under.parentElement) {
        const colour = parse(getComputedStyle(under).backgroundColor);
        if ((colour[3] ?? 1) > 0.9) {
          behind = colour;
          break;
        }
      }
      return { ring: parse(style.outlineColor), behind };
    }
    return undefined;
  });
  if (!ring) return 0;
  const rgba = (c: number[]): Rgba => [c[0] ?? 0, c[1] ?? 0, c[2] ?? 0, 1];
  return contrast(rgba(ring.ring), rgba(ring.behind));
}

test('every focused text field shows a ring of at least 3:1, also under a resting pointer', async ({
  page,
}, testInfo) => {
  await page.goto('/');
  await libraryRead(page);
  const fields: [string, (page: Page) => Promise<Locator>][] = [
    ["Home's Ask anything", async (p) => meetingField(p)],
    [
      'the search palette',
      async (p) => {
        await p.keyboard.press('Control+k');
        return p.getByRole('combobox', { name: 'Search' });
      },
    ],
    [
      "a call's title",
      async (p) => {
        await p.keyboard.press('Escape');
        await p.getByRole('button', { name: /Acme discovery call/ }).click();
        return p.getByRole('textbox', { name: 'Title' });
      },
    ],
    [
      'a text field in Settings',
      async (p) => {
        await nav(p).getByRole('button', { name: 'Settings' }).click();
        return p.getByRole('textbox', { name: 'Name' });
      },
    ],
  ];
  const weak: string[] = [];
  for (const [name, reach] of fields) {
    const field = await reach(page);
    await field.focus();
    await field.hover();
    const ratio = await ringContrast(field);
    if (ratio < 3) weak.push(`${name}: ${ratio.toFixed(2)}:1`);
  }
  await keepScreenshot(page, testInfo, 'focus-ring-under-pointer');
  expect(weak).toEqual([]);
});
