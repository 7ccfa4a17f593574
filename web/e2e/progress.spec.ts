// The progress view against the real core: figures from sessions the harness
// ran over several days of its clock, and a change of the daily goal.
import { expect, test, type Harness, type ProgramPage } from './harness';
import { asTheWindow, focusDays, invokeOk, onboard, saveSettings } from './world';
import type { BrowserContext } from '@playwright/test';

async function openProgress(harness: Harness, context: BrowserContext): Promise<ProgramPage> {
  const main = await harness.open(context, '/index.html');
  await main.page.getByRole('button', { name: 'Progress', exact: true }).click();
  await expect(main.page.locator('#view-progress')).toBeVisible();
  return main;
}

const text = (main: ProgramPage, selector: string) => main.page.locator(selector);

// A week with a goal of 30 minutes: met Sunday to Tuesday, missed Wednesday,
// met Thursday, and twelve minutes so far today (a Friday).
async function theWeek(harness: Harness): Promise<void> {
  await saveSettings(harness, { daily_goal_mins: 30 });
  await focusDays(harness, [0, 40, 35, 31, 10, 32, 12]);
  await onboard(harness);
}

test('the week as the core counted it: a goal met, a streak broken', async ({
  harness,
  context,
}) => {
  await theWeek(harness);
  const main = await openProgress(harness, context);

  await expect(text(main, '#progress-lead')).toHaveText("18m to go today. You're on your way.");
  await expect(text(main, '#progress-today')).toHaveText('12m of 30m today');
  await expect(text(main, '#progress-streak')).toHaveText('1');
  await expect(text(main, '#progress-best')).toHaveText('3');
  await expect(text(main, '#progress-week')).toHaveText('2h 40m');
  await expect(text(main, '#progress-goal')).toHaveValue('30');
  await expect(text(main, '#progress-goal-fill')).toHaveAttribute('style', 'width: 40%;');

  const bars = await main.page.locator('.chart-column').evaluateAll((cells) =>
    cells.map((cell) => {
      const bar = cell.querySelector<HTMLElement>('.bar')!;
      return {
        day: cell.querySelector('.day')!.textContent,
        height: bar.style.height,
        title: bar.title,
        met: bar.hasAttribute('data-met'),
      };
    }),
  );
  // The best day (40 minutes) is the chart's full height, 104px.
  expect(bars).toEqual([
    { day: 'Sat', height: '0px', title: '0m', met: false },
    { day: 'Sun', height: '104px', title: '40m', met: true },
    { day: 'Mon', height: '91px', title: '35m', met: true },
    { day: 'Tue', height: '80.6px', title: '31m', met: true },
    { day: 'Wed', height: '26px', title: '10m', met: false },
    { day: 'Thu', height: '83.2px', title: '32m', met: true },
    { day: 'Today', height: '31.2px', title: '12m', met: false },
  ]);
  // The goal line: 22px of labels and 30 of the chart's 40 minutes.
  expect(await main.page.locator('.goal-line').evaluate((e) => e.style.bottom)).toBe('100px');
  await expect(main.page.locator('#progress-chart')).toHaveAccessibleDescription(
    'Sat 0m, Sun 40m, Mon 35m, Tue 31m, Wed 10m, Thu 32m, Fri 12m',
  );
  expect(main.reports).toEqual([]);
});

test('a new goal is saved at once with every other setting as it was', async ({
  harness,
  context,
}) => {
  await theWeek(harness);
  const before = ((await invokeOk(harness, 'get_settings')) as { settings: object }).settings;
  const main = await openProgress(harness, context);
  const from = (await harness.calls()).length;

  await main.page.locator('#progress-goal').selectOption({ label: '1 hour' });
  await expect(text(main, '#progress-today')).toHaveText('12m of 1h 00m today');
  await expect(text(main, '#progress-lead')).toHaveText("48m to go today. You're on your way.");
  await expect(text(main, '#progress-streak')).toHaveText('0');
  await expect(text(main, '#progress-best')).toHaveText('0');

  const sent = (await harness.calls()).slice(from);
  // The window's own size calls aside.
  expect(sent.map((c) => c.name).filter((name) => name !== 'resize_main')).toEqual([
    'save_settings',
    'get_stats',
  ]);
  const save = sent.find((c) => c.name === 'save_settings')!;
  expect(save.args).toEqual({ settings: { ...before, daily_goal_mins: 60 }, confirm: null });
  const stored = ((await invokeOk(harness, 'get_settings')) as { settings: object }).settings;
  expect(stored).toEqual({ ...before, daily_goal_mins: 60 });
  expect(main.reports).toEqual([]);
});

test('a goal off the list joins it; Done and Escape go back', async ({ harness, context }) => {
  await saveSettings(harness, { daily_goal_mins: 45 });
  await onboard(harness);
  const main = await openProgress(harness, context);
  const select = main.page.locator('#progress-goal');
  await expect(select).toHaveValue('45');
  expect(await select.locator('option').allTextContents()).toEqual([
    '30 min',
    '1 hour',
    '1.5 hours',
    '2 hours',
    '3 hours',
    '4 hours',
    '6 hours',
    '45 min',
  ]);
  await expect(text(main, '#progress-lead')).toHaveText(
    "A fresh day. Start whenever you're ready.",
  );
  await expect(main.page.locator('.bar[data-empty]')).toHaveCount(7);

  await main.page.getByRole('button', { name: 'Done' }).click();
  await expect(main.page.locator('#view-setup')).toBeVisible();
  await main.page.getByRole('button', { name: 'Progress', exact: true }).click();
  await expect(main.page.locator('#view-progress')).toBeVisible();
  await main.page.keyboard.press('Escape');
  await expect(main.page.locator('#view-setup')).toBeVisible();
  // Escape closed the view; it did not hide the window.
  expect((await harness.calls()).some((c) => c.name === 'hide_main')).toBe(false);
});

for (const scheme of ['dark', 'light'] as const) {
  test(`the progress view in the ${scheme} scheme`, async ({ harness, browser }, testInfo) => {
    await theWeek(harness);
    const context = await browser.newContext({
      colorScheme: scheme,
      viewport: { width: 440, height: 400 },
    });
    const main = await openProgress(harness, context);
    await harness.settle(main.page);
    await asTheWindow(harness, main.page);
    await main.page.screenshot({
      path: testInfo.outputPath(`progress-${scheme}.png`),
      omitBackground: true,
    });
    expect(main.reports).toEqual([]);
    await context.close();
  });
}
