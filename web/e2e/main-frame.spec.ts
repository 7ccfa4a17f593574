// The frame around the views against the real core: the window follows the
// box, Escape answers by the view, the core's events move the page, and the
// update notice installs.
import { resolve } from 'node:path';
import { expect, test } from './harness';
import {
  MONDAY_9AM,
  command,
  front,
  mainWindow,
  onboard,
  openMain,
  shownView,
  view,
  MAIN_VIEWPORT,
} from './main-helpers';

// The script the shell adds to every page for its drag regions, as the build
// puts it together, in the folder CTest names in HARNWICK_SHELL_PAGE_SCRIPTS.
const DRAG_SCRIPT = resolve(
  process.env.HARNWICK_SHELL_PAGE_SCRIPTS ??
    resolve(import.meta.dirname, '../../build/plain/platform/linux/shell/page_scripts'),
  'drag.js',
);

test.use({ viewport: MAIN_VIEWPORT });

test('the window follows the box, and Escape hides it from setup, session and wrap-up', async ({
  harness,
  context,
}) => {
  await onboard(harness);
  const { page, reports } = await openMain(harness, context);
  const box = page.locator('#box');
  const fitted = async () => {
    const rect = (await box.boundingBox())!;
    return { width: Math.ceil(rect.width + 28), height: Math.ceil(rect.height + 28) };
  };
  const windowSize = async () => {
    const w = await mainWindow(harness);
    return { width: w.logical_width, height: w.logical_height };
  };
  // The window's size less the box's fitted size, once both have settled.
  const gap = async () => {
    const [w, b] = [await windowSize(), await fitted()];
    return { width: w.width - b.width, height: w.height - b.height };
  };
  await expect.poll(gap).toEqual({ width: 0, height: 0 });
  expect((await fitted()).width).toBe(440);
  const before = (await fitted()).height;
  await page.locator('#extra-steps').click();
  await expect.poll(async () => (await fitted()).height).toBeGreaterThan(before);
  await expect.poll(gap).toEqual({ width: 0, height: 0 });
  await page.locator('#extra-steps').click();
  await expect.poll(windowSize).toEqual({ width: 440, height: before });

  const hides = async () => (await harness.calls()).filter((c) => c.name === 'hide_main').length;
  const showAgain = () => command(harness, 'block_back');

  await page.keyboard.press('Escape');
  await expect.poll(hides).toBe(1);
  expect((await mainWindow(harness)).visible).toBe(false);
  await showAgain();
  // The close button does the same.
  await page.getByRole('button', { name: 'Hide Harnwick' }).click();
  await expect.poll(hides).toBe(2);
  await expect(page.getByRole('button', { name: 'Hide Harnwick' })).toHaveAttribute(
    'title',
    'Hide',
  );
  await showAgain();

  await page.locator('#task-field').fill('Inbox zero');
  await page.getByRole('radio', { name: 'No timer' }).click();
  await page.locator('#start-focus').click();
  await expect(view(page, 'session')).toBeVisible();
  // The session view's own padding changes the box: the window follows.
  await expect.poll(gap).toEqual({ width: 0, height: 0 });
  await page.keyboard.press('Escape');
  await expect.poll(hides).toBe(3);
  await showAgain();

  await page.locator('#session-end').click();
  await expect(view(page, 'wrap')).toBeVisible();
  await expect.poll(gap).toEqual({ width: 0, height: 0 });
  await page.keyboard.press('Escape');
  await expect.poll(hides).toBe(4);
  expect((await mainWindow(harness)).visible).toBe(false);
  expect(reports).toEqual([]);
});

test('progress and settings are left with Escape; a toast there goes back to what the core shows', async ({
  harness,
  context,
}) => {
  await context.clock.install();
  await onboard(harness);
  const { page, reports } = await openMain(harness, context);

  await page.locator('#open-progress').click();
  await expect(view(page, 'progress')).toBeVisible();
  // A Snapshot does not move the page out of it.
  await command(harness, 'dismiss_wrap');
  await expect(view(page, 'progress')).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(view(page, 'setup')).toBeVisible();

  await page.locator('#setup-settings').click();
  await expect(view(page, 'settings')).toBeVisible();
  await harness.emit('toast', 'Quitting is off until 9:25 AM.');
  await expect(view(page, 'setup')).toBeVisible();
  await expect(page.locator('#toast')).toHaveText('Quitting is off until 9:25 AM.');
  await context.clock.fastForward(4100);
  await expect(page.locator('#toast')).toBeHidden();
  expect((await harness.calls()).filter((c) => c.name === 'hide_main')).toHaveLength(0);
  expect(reports).toEqual([]);
});

test('a scheduled start switches the page to the session view', async ({ harness, context }) => {
  await onboard(harness);
  await harness.setClock(MONDAY_9AM - 60 * 60);
  const { page, reports } = await openMain(harness, context);

  await page.locator('#extra-schedule').click();
  await page.locator('#schedule-on').check();
  for (const day of ['Tue', 'Wed', 'Thu', 'Fri'])
    await page.getByRole('checkbox', { name: day }).click();
  await expect(page.locator('#schedule-summary')).toHaveText('Mon at 9:00 AM, for 50 min.');
  await expect
    .poll(
      async () => (await harness.calls()).filter((c) => c.name === 'save_schedule').at(-1)?.args,
    )
    .toEqual({ schedule: { enabled: true, days: [0], start_minute: 540, length_mins: 50 } });
  // The user hides the panel; at nine the poller starts the session.
  await page.keyboard.press('Escape');
  await harness.setClock(MONDAY_9AM + 30);
  await harness.rounds(1);
  await expect(view(page, 'session')).toBeVisible();
  await expect(page.locator('#session-task')).toHaveText('Focus');
  await expect(page.locator('#session-clock')).toHaveText('50 min left');
  expect((await mainWindow(harness)).visible).toBe(true);
  expect(reports).toEqual([]);
});

test('the shortcut brings the last task into an empty field, or the running session', async ({
  harness,
  context,
}) => {
  await onboard(harness);
  await command(harness, 'start_session', {
    task: 'Plan the offsite',
    minutes: null,
    locked: false,
    options: null,
  });
  await command(harness, 'end_session', { confirm: null });
  await command(harness, 'dismiss_wrap');
  const { page, reports } = await openMain(harness, context);
  const field = page.locator('#task-field');
  // A start that lands on the setup view offers the recent tasks and leaves
  // the field empty: it is not the shortcut's way in.
  await expect(page.getByRole('group', { name: 'Recent tasks' }).getByRole('button')).toHaveText([
    'Plan the offsite',
  ]);
  await expect(field).toHaveValue('');

  await field.fill('  ');
  await page.locator('#open-progress').click();
  await harness.emit('shortcut', null);
  await expect(view(page, 'setup')).toBeVisible();
  await expect(field).toHaveValue('Plan the offsite');
  await expect(field).toBeFocused();
  expect(
    await field.evaluate((f: HTMLTextAreaElement) => [f.selectionStart, f.selectionEnd]),
  ).toEqual([0, 'Plan the offsite'.length]);

  // A task of the user's own stays.
  await field.fill('Answer the board');
  await harness.emit('shortcut', null);
  await expect(field).toHaveValue('Answer the board');

  // During a session it shows the session, even from settings.
  await command(harness, 'start_session', {
    task: 'Answer the board',
    minutes: null,
    locked: false,
    options: null,
  });
  await expect(view(page, 'session')).toBeVisible();
  await page.locator('#session-settings').click();
  await expect(view(page, 'settings')).toBeVisible();
  await harness.emit('shortcut', null);
  await expect(view(page, 'session')).toBeVisible();
  expect(reports).toEqual([]);
});

test('the shortcut does nothing before onboarding is done', async ({ harness, context }) => {
  const { page, reports } = await openMain(harness, context);
  await harness.emit('shortcut', null);
  await expect(view(page, 'onboarding')).toBeVisible();
  expect(await shownView(page)).toBe('onboarding');
  expect(reports).toEqual([]);
});

test('a waiting update shows with no session and restarts the program', async ({
  harness,
  context,
}) => {
  await onboard(harness);
  const { page, reports } = await openMain(harness, context);
  const line = page.locator('#setup-update');
  await expect(line).toBeHidden();

  await harness.offerUpdate('1.4.0', 'the disk is full');
  await expect(line).toBeVisible();
  await expect(line).toContainText('Update ready. Restart to apply.');
  // A session hides it; its end brings it back.
  await command(harness, 'start_session', {
    task: 'Tidy up',
    minutes: null,
    locked: false,
    options: null,
  });
  await harness.foreground(front('Tidy up - Notepad', 'notepad.exe'));
  await command(harness, 'end_session', { confirm: null });
  await command(harness, 'dismiss_wrap');
  await expect(line).toBeVisible();

  await page.getByRole('button', { name: 'Restart' }).click();
  await expect(page.locator('#toast')).toHaveText("Couldn't install the update: the disk is full");

  await harness.offerUpdate('1.4.0');
  await page.getByRole('button', { name: 'Restart' }).click();
  await expect.poll(async () => ((await harness.shell()) as { restarts: number }).restarts).toBe(1);
  expect(reports).toEqual([]);
});

test('the window is dragged by the box and the texts, never by a control', async ({
  harness,
  context,
}) => {
  await onboard(harness);
  // The shell's own drag script, its channel keeping what it asked for.
  await context.addInitScript(() => {
    const drags: unknown[] = [];
    Object.assign(window, {
      __drags: drags,
      __HARNWICK_KEY__: 'key',
      webkit: { messageHandlers: { harnwick: { postMessage: (m: string) => drags.push(m) } } },
    });
  });
  await context.addInitScript({ path: DRAG_SCRIPT });
  const { page } = await openMain(harness, context);
  const marked = await page.evaluate(() =>
    [...document.querySelectorAll('[data-drag-region]')].map(
      (e) => e.id || e.className || e.tagName,
    ),
  );
  expect(marked).toEqual(
    expect.arrayContaining([
      'box',
      'view-onboarding',
      'view-setup',
      'view-session',
      'view-confirm',
      'setup-prompt',
      'setup-today',
      'footer',
      'top-line',
      'session-task',
      'task-row',
      'meta-row',
      'session-status',
      'session-clock',
      'spacer',
      'confirm-title',
      'step-count small',
      'onboarding-question-1',
    ]),
  );
  const controls = await page.evaluate(
    () =>
      document.querySelectorAll(':is(button, input, textarea, select, code)[data-drag-region]')
        .length,
  );
  expect(controls).toBe(0);
  expect(await page.locator('#view-wrap').getAttribute('data-drag-region')).toBeNull();

  // A press on each marked element of the setup view, on a point of its own,
  // moves the window; a press on a control does not.
  const points = await page.evaluate(() => {
    const at = (element: Element) => {
      const r = element.getBoundingClientRect();
      for (let y = r.top + 1; y < r.bottom; y += 3) {
        for (let x = r.left + 1; x < r.right; x += 3) {
          if (document.elementFromPoint(x, y) === element) return { x, y };
        }
      }
      return null;
    };
    const marked = [
      ...document.querySelectorAll('#box, #view-setup, #view-setup [data-drag-region]'),
    ];
    const controls = [...document.querySelectorAll('#task-field, #start-focus, #setup-hide')];
    return [...marked, ...controls].map((e) => ({ id: e.id || e.className, point: at(e) }));
  });
  const drags = () => page.evaluate(() => (window as unknown as { __drags: string[] }).__drags);
  const moved: Record<string, boolean> = {};
  for (const { id, point } of points) {
    expect(point, id).not.toBeNull();
    const before = (await drags()).length;
    await page.mouse.move(point!.x, point!.y);
    await page.mouse.down();
    await page.mouse.up();
    moved[id] = (await drags()).length > before;
  }
  expect(moved).toEqual({
    box: true,
    'view-setup': true,
    'top-line': true,
    'setup-prompt': true,
    footer: true,
    'setup-today': true,
    'task-field': false,
    'start-focus': false,
    'setup-hide': false,
  });
  expect(JSON.parse((await drags())[0])).toEqual({ key: 'key', kind: 'drag' });
});
