// The first run against the real core: the five onboarding steps, forward
// only and by keyboard, the categories chosen, the pairing code copied, and
// the hand-over to the setup view with its coach line.
import { expect, test } from './harness';
import { command, mainWindow, openMain, pauseClock, view, MAIN_VIEWPORT } from './main-helpers';

test.use({ viewport: MAIN_VIEWPORT });

test('the first run walks five steps and hands over to the setup view', async ({
  harness,
  context,
}) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await context.clock.install();
  const { page, reports } = await openMain(harness, context);
  const pairing = (await command(harness, 'get_pairing')) as { code: string };
  const step = (n: number) => page.locator(`#onboarding-step-${n}`);
  const texts = (n: number) => step(n).locator('.step-count, .question, .step-body');

  await expect(view(page, 'onboarding')).toBeVisible();
  await expect(page.locator('#view-onboarding .onboarding-step:not([hidden])')).toHaveCount(1);
  await expect(texts(1)).toHaveText([
    'Step 1 of 5',
    'Keep one task in front of you.',
    "Harnwick shows what you're working on, notices when you drift, and blocks the sites you pick while you focus.",
  ]);
  // The step's button has the keyboard; Escape does nothing here.
  await expect(page.locator('#onboarding-start')).toBeFocused();
  await page.keyboard.press('Escape');
  await expect(step(1)).toBeVisible();
  await page.keyboard.press('Enter');

  // The chips are the catalog's categories, the defaults checked.
  await expect(texts(2)).toHaveText(['Step 2 of 5', 'What should stay blocked while you focus?']);
  await expect(
    step(2).getByText('You can add your own apps and sites later in Blocking.'),
  ).toBeVisible();
  const chips = page.getByRole('group', { name: 'Blocked categories' }).getByRole('checkbox');
  await expect(chips).toHaveText(['Social', 'Entertainment', 'Games', 'News', 'Shopping']);
  const checked = () =>
    chips.evaluateAll((all) => all.map((c) => c.getAttribute('aria-checked') === 'true'));
  expect(await checked()).toEqual([true, true, true, false, false]);
  await page.getByRole('checkbox', { name: 'Entertainment' }).click();
  await page.getByRole('checkbox', { name: 'News' }).press('Space');
  expect(await checked()).toEqual([true, false, true, true, false]);
  await page.locator('#onboarding-next-2').click();

  await expect(texts(3)).toHaveText([
    'Step 3 of 5',
    'Start Harnwick when Windows starts?',
    'It waits in the tray until you need it, and a locked session picks up where it left off after a restart.',
  ]);
  await expect(page.locator('#onboarding-autostart')).toBeFocused();
  await expect(step(3).getByRole('button')).toHaveText(['Start with Windows', 'Not now']);
  await page.getByRole('button', { name: 'Start with Windows' }).click();

  await expect(texts(4)).toHaveText([
    'Step 4 of 5',
    'Add the browser extension',
    "It tells Harnwick the exact site you're on, so checks and blocking are precise. Load the Harnwick extension in Chrome or Edge, then paste this pairing code into it.",
  ]);
  await expect(page.locator('#onboarding-code')).toHaveText(pairing.code);
  await expect(step(4).getByRole('button')).toHaveText(['Copy code', 'Next', 'Skip for now']);
  const copy = page.locator('#onboarding-copy');
  // The page's time stands still while the test counts it.
  await pauseClock(page, context);
  // The row does not move under the pointer while the button's text changes.
  const row = () =>
    step(4)
      .getByRole('button')
      .evaluateAll((buttons) =>
        buttons.map((b) => {
          const box = b.getBoundingClientRect();
          return [box.left, box.width];
        }),
      );
  const before = await row();
  await copy.click();
  await expect(copy).toHaveText('Copied');
  expect(await row()).toEqual(before);
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(pairing.code);
  await context.clock.fastForward(1500);
  await expect(copy).toHaveText('Copied');
  await context.clock.fastForward(200);
  await expect(copy).toHaveText('Copy code');
  expect(await row()).toEqual(before);
  await context.clock.resume();
  await page.getByRole('button', { name: 'Skip for now' }).click();

  await expect(texts(5)).toHaveText([
    'Step 5 of 5',
    'Your first session starts now.',
    "You'll name a task, see a nudge, then take a short break.",
  ]);
  await expect(page.locator('#onboarding-finish')).toHaveText('Start my first session');
  await page.keyboard.press('Enter');

  // The setup view leads the first session; the task is a new one.
  await expect(view(page, 'setup')).toBeVisible();
  await expect(page.locator('#setup-coach')).toHaveText(
    "Name what you're working on. Next you'll see a nudge, then a break.",
  );
  await expect(page.locator('#task-field')).toBeFocused();
  await expect(page.locator('#task-field')).toHaveValue('');
  await expect(page.locator('#setup-today')).toHaveText('Nothing focused yet today');

  const calls = await harness.calls();
  expect(calls.filter((c) => c.name === 'finish_onboarding').map((c) => c.args)).toEqual([
    { categories: ['social', 'games', 'news'], autostart: true },
  ]);
  // Nothing hid the window on the way.
  expect(calls.some((c) => c.name === 'hide_main')).toBe(false);
  expect((await mainWindow(harness)).visible).toBe(true);
  expect(reports).toEqual([]);
});

test('the first session clears the coach line, and "Not now" with no chips sends nothing to block', async ({
  harness,
  context,
}) => {
  const { page, reports } = await openMain(harness, context);
  await page.locator('#onboarding-start').click();
  for (const chip of await page
    .getByRole('group', { name: 'Blocked categories' })
    .getByRole('checkbox')
    .all()) {
    if ((await chip.getAttribute('aria-checked')) === 'true') await chip.click();
  }
  await page.locator('#onboarding-next-2').click();
  await page.getByRole('button', { name: 'Not now' }).click();
  await page.locator('#onboarding-next-4').click();
  await page.locator('#onboarding-finish').click();
  await expect(page.locator('#setup-coach')).toBeVisible();

  await page.locator('#task-field').fill('Write the pitch deck');
  await page.locator('#start-focus').click();
  await expect(view(page, 'session')).toBeVisible();
  await expect(page.locator('#session-task')).toHaveText('Write the pitch deck');
  await expect(page.locator('#setup-coach')).toBeHidden();

  const calls = await harness.calls();
  expect(calls.filter((c) => c.name === 'finish_onboarding').map((c) => c.args)).toEqual([
    { categories: [], autostart: false },
  ]);
  expect(reports).toEqual([]);
});
