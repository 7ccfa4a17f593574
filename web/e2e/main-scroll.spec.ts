// The setup view with everything open, in the window as tall as it can
// grow: the box stays inside the window and scrolls, and a long task shows
// whole.
import { expect, test } from './harness';
import { mainWindow, onboard, openMain, view, MAIN_VIEWPORT } from './main-helpers';
import { asTheWindow } from './world';

// Chromium without its headless habit of hiding scroll bars: the program's
// windows show them, and a bar takes room.
test.use({
  viewport: MAIN_VIEWPORT,
  launchOptions: {
    executablePath: '/usr/bin/chromium',
    ignoreDefaultArgs: ['--hide-scrollbars'],
  },
});

// A task near the field's 140 characters: five lines in the window's width.
const LONG_TASK =
  'Write the quarterly report for the board, with every figure checked twice, ' +
  'the appendix rebuilt from raw data and the summary cut to a page';

test('a long task shows whole, and a setup taller than the window scrolls inside the box', async ({
  harness,
  context,
}) => {
  await onboard(harness);
  const { page, reports } = await openMain(harness, context);
  // The width of the view's content: the box's less its padding, scrolling or not.
  const contentWidth = () =>
    page.locator('#start-focus').evaluate((e: HTMLElement) => e.offsetWidth);
  const boxContent = await page.locator('#box').evaluate((e) => e.clientWidth - 40);
  expect(await contentWidth()).toBe(boxContent);
  const field = page.locator('#task-field');
  await field.fill(LONG_TASK);
  // Nothing of it is scrolled away inside the field, not even half a line.
  await expect
    .poll(() => field.evaluate((f) => [f.scrollHeight - f.clientHeight, f.scrollTop]))
    .toEqual([0, 0]);

  await page.locator('#extra-steps').click();
  for (const step of ['Outline', 'Draft', 'Check figures', 'Proofread']) {
    await page.keyboard.type(step);
    await page.keyboard.press('Enter');
  }
  await page.keyboard.press('Backspace');
  await expect(page.locator('#step-fields input')).toHaveCount(4);
  await page.locator('#extra-allow').click();
  await page.locator('#extra-schedule').click();
  await expect(page.getByRole('group', { name: 'Days' }).getByRole('checkbox')).toHaveCount(7);
  await expect.poll(async () => (await mainWindow(harness)).logical_height).toBe(900);
  await asTheWindow(harness, page);

  // The box ends inside the window, its margin kept; the view scrolls.
  const setup = view(page, 'setup');
  const geometry = () =>
    page.evaluate(() => {
      const box = document.getElementById('box')!.getBoundingClientRect();
      const section = document.getElementById('view-setup')!;
      return {
        top: box.top,
        bottom: Math.round(box.bottom),
        window: innerHeight,
        scrolls: section.scrollHeight > section.clientHeight,
        pageScroll: document.scrollingElement!.scrollTop,
      };
    });
  await expect.poll(geometry).toEqual({
    top: 14,
    bottom: 900 - 14,
    window: 900,
    scrolls: true,
    pageScroll: 0,
  });

  // The wheel over the box brings the lock, "Start focus" and the footer to
  // where the pointer reaches them.
  const rect = (await setup.boundingBox())!;
  await page.mouse.move(rect.x + rect.width / 2, rect.y + rect.height / 2);
  await page.mouse.wheel(0, 2000);
  const reachable = (id: string) =>
    page.evaluate((id) => {
      const r = document.getElementById(id)!.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return r.bottom <= innerHeight && hit !== null && hit.closest(`#${id}`) !== null;
    }, id);
  for (const id of ['setup-lock', 'setup-settings', 'start-focus']) {
    await expect.poll(() => reachable(id), id).toBe(true);
  }
  expect((await geometry()).pageScroll).toBe(0);
  // The bar took its strip from the view's padding, not from the content.
  expect(await setup.evaluate((e: HTMLElement) => e.offsetWidth - e.clientWidth)).toBe(8);
  expect(await contentWidth()).toBe(boxContent);
  const start = (await page.locator('#start-focus').boundingBox())!;
  await page.mouse.click(start.x + start.width / 2, start.y + start.height / 2);
  await expect(view(page, 'session')).toBeVisible();
  expect(reports).toEqual([]);
});
