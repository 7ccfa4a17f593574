// Pictures of every view of the main page in both schemes, at the window's
// real width and at the height the page asked the core for, kept with the
// test results for a person to look at.
import type { Page, TestInfo } from '@playwright/test';
import { expect, test, type Harness } from './harness';
import {
  MAIN_VIEWPORT,
  MONDAY_9AM,
  command,
  front,
  mainWindow,
  openMain,
  view,
} from './main-helpers';

async function picture(harness: Harness, page: Page, testInfo: TestInfo, name: string) {
  await harness.settle(page);
  const height = Math.round((await mainWindow(harness)).logical_height);
  await page.setViewportSize({ width: MAIN_VIEWPORT.width, height });
  await page.screenshot({ path: testInfo.outputPath(`${name}.png`), omitBackground: true });
}

for (const scheme of ['dark', 'light'] as const) {
  test(`the main page's views in the ${scheme} scheme`, async ({ harness, browser }, testInfo) => {
    // Some twenty pictures, each after the page has settled.
    test.slow();
    const context = await browser.newContext({ colorScheme: scheme, viewport: MAIN_VIEWPORT });
    await harness.setClock(MONDAY_9AM);
    const { page, reports } = await openMain(harness, context);
    const shot = (name: string) => picture(harness, page, testInfo, `main-${name}-${scheme}`);

    await shot('onboarding-1');
    await page.locator('#onboarding-start').click();
    await shot('onboarding-2');
    await page.locator('#onboarding-next-2').click();
    await page.locator('#onboarding-no-autostart').click();
    await shot('onboarding-4');
    await page.locator('#onboarding-next-4').click();
    await page.locator('#onboarding-finish').click();
    await expect(view(page, 'setup')).toBeVisible();
    await shot('setup-coach');

    // Out of the guide, with an earlier task and an update waiting.
    await command(harness, 'end_session', { confirm: null });
    await harness.foreground(front('Slack', 'slack.exe'));
    await command(harness, 'start_session', {
      task: 'Warm up',
      minutes: null,
      locked: false,
      options: null,
    });
    await harness.rounds(1);
    await command(harness, 'end_session', { confirm: null });
    await command(harness, 'dismiss_wrap');
    await harness.offerUpdate('1.4.0');
    await page.locator('#task-field').fill('Write the quarterly report for the board');
    await page.locator('#extra-steps').click();
    await page.keyboard.type('Outline');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Draft the numbers');
    await page.locator('#extra-allow').click();
    await page.keyboard.type('docs.google.com');
    await page.keyboard.press('Enter');
    await shot('setup-panels');
    await page.locator('#extra-allow').click();
    await page.locator('#extra-steps').click();
    await page.locator('#extra-breaks').click();
    await page.locator('#extra-schedule').click();
    await page.locator('#schedule-on').check();
    await shot('setup-breaks-schedule');
    // Every panel open, with the steps typed before: taller than the window
    // can grow, the view scrolls inside the box.
    await page.locator('#extra-steps').click();
    await page.locator('#extra-allow').click();
    await shot('setup-every-panel');
    await view(page, 'setup').evaluate((section) => section.scrollTo(0, section.scrollHeight));
    await shot('setup-every-panel-end');
    await page.locator('#extra-breaks').click();
    await page.locator('#extra-schedule').click();
    await page.locator('#extra-allow').click();
    await page.locator('#start-focus').click();
    await expect(view(page, 'session')).toBeVisible();
    await shot('session');
    await harness.foreground(front('Hacker News - Chromium', 'chrome.exe'));
    await harness.rounds(1);
    await expect(page.locator('#session-status')).toHaveText('Drifting');
    await shot('session-drifting');

    await page.locator('#session-end').click();
    await page.keyboard.type("I'm choosing to stop");
    await page.locator('#confirm-field').dispatchEvent('paste');
    await shot('confirm');
    await page.locator('#confirm-keep').click();

    await page.getByRole('button', { name: 'Mark step done' }).click();
    await expect(page.locator('#step-counter')).toHaveText('2 of 2');
    // The button takes the next tick once the first one's mark is gone.
    await expect(page.getByRole('button', { name: 'Mark step done' })).not.toHaveClass(/ticked/);
    await page.getByRole('button', { name: 'Mark step done' }).click();
    await expect(page.locator('#all-done-row')).toBeVisible();
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await harness.emit('toast', 'Quitting is off until 9:25 AM.');
    await shot('session-all-done');

    await page.locator('#all-done-end').click();
    await expect(view(page, 'wrap')).toBeVisible();
    await shot('wrap');

    // A locked session with the longest status beside its end time: the
    // buttons take a line of their own.
    await command(harness, 'dismiss_wrap');
    await command(harness, 'start_session', {
      task: 'Write the quarterly report',
      minutes: 25,
      locked: true,
      options: null,
    });
    await harness.idle(900);
    await harness.rounds(1);
    await expect(page.locator('#session-status')).toHaveText("Paused while you're away");
    await shot('session-away-locked');
    await harness.idle(0);
    await harness.foreground(front('YouTube - Chromium', 'chrome.exe'));
    await harness.rounds(1);
    await expect(page.locator('#session-status')).toHaveText('Blocked during focus');
    await shot('session-blocked-locked');
    expect(reports).toEqual([]);
    await context.close();
  });
}
