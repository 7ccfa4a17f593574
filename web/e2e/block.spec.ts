// The block overlay against the real core: what the core blocks, the way
// back it offers, and how it looks at the window's size.
import { expect, test, type ProgramPage } from './harness';
import { EDITOR, TASK, VIDEO, callCount, roundsUntil, sentSince, startSession } from './world';

function parts(program: ProgramPage) {
  const page = program.page;
  return {
    wash: page.locator('#wash'),
    line: page.locator('#line'),
    label: page.locator('#label'),
    reminder: page.locator('#reminder'),
    task: page.locator('#task'),
    back: page.locator('#back'),
  };
}

const focused = (program: ProgramPage) =>
  program.page.evaluate(() => document.activeElement?.id ?? null);

test('a blocked site is named, the task recalled, and the way back taken', async ({
  harness,
  context,
}) => {
  const block = await harness.open(context, '/block.html');
  const { wash, line, label, reminder, task, back } = parts(block);
  // Before any payload the overlay speaks of a site.
  await expect(line).toHaveText('This site is blocked until your session ends.');
  await expect(wash).not.toHaveClass(/shown/);

  await startSession(harness);
  await harness.foreground(VIDEO);
  const shown = (await roundsUntil(harness, 'block:show', 'block')) as { label: string };
  await expect(wash).toHaveClass(/shown/);
  await expect(label).toHaveText(shown.label);
  await expect(line).toHaveText(`${shown.label} is blocked until your session ends.`);
  await expect(reminder).toBeVisible();
  await expect(reminder).toHaveText(`You're working on${TASK}`);
  await expect(task).toHaveText(TASK);
  expect(await focused(block)).toBe('back');
  const dialog = block.page.getByRole('alertdialog', { name: 'Blocked during focus' });
  await expect(dialog).toHaveAccessibleDescription(
    `${shown.label} is blocked until your session ends.`,
  );

  const from = await callCount(harness);
  await back.click();
  expect(await sentSince(harness, from)).toEqual(['block_back']);
  // The core takes the overlay down and brings the main window forward.
  const windows = ((await harness.shell()) as { windows: { label: string; visible: boolean }[] })
    .windows;
  expect(windows.find((w) => w.label === 'block')?.visible).toBe(false);
  expect(windows.find((w) => w.label === 'main')?.visible).toBe(true);

  // Back at work and then at the video again: the overlay comes back.
  await harness.foreground(EDITOR);
  await harness.rounds(1);
  await harness.foreground(VIDEO);
  await roundsUntil(harness, 'block:show', 'block');
  await expect(wash).toHaveClass(/shown/);
  expect(block.reports).toEqual([]);
});

test('a payload without a task, a new label after a hide, and a second show', async ({
  harness,
  context,
}) => {
  const block = await harness.open(context, '/block.html');
  const { wash, label, reminder, back } = parts(block);
  const show = (payload: { label: string; task: string | null }) =>
    harness.emit('block:show', payload, 'block');

  await show({ label: 'YouTube', task: null });
  await expect(label).toHaveText('YouTube');
  // The whole reminder goes, its first line included.
  await expect(reminder).toBeHidden();
  await show({ label: 'YouTube', task: '' });
  await expect(reminder).toBeHidden();

  // Hidden by the core, shown again for something else.
  await harness.emit('block:hide', null, 'block');
  await show({ label: 'Reddit', task: TASK });
  await expect(label).toHaveText('Reddit');
  await expect(reminder).toBeVisible();

  // A second show while up fades in anew and takes the focus back.
  await back.evaluate((b) => b.blur());
  await block.page.evaluate(() => {
    const seen: boolean[] = [];
    (window as unknown as { seen: boolean[] }).seen = seen;
    const target = document.getElementById('wash')!;
    new MutationObserver(() => seen.push(target.classList.contains('shown'))).observe(target, {
      attributeFilter: ['class'],
    });
  });
  await show({ label: 'Reddit', task: TASK });
  await expect(wash).toHaveClass(/shown/);
  expect(await block.page.evaluate(() => (window as unknown as { seen: boolean[] }).seen)).toEqual([
    false,
    true,
  ]);
  expect(await focused(block)).toBe('back');
  expect(await wash.evaluate((e) => getComputedStyle(e).transitionDuration)).toBe('0.24s');
  expect(block.reports).toEqual([]);
});

for (const scheme of ['dark', 'light'] as const) {
  test(`the overlay at the window's size in the ${scheme} scheme`, async ({
    harness,
    browser,
  }, testInfo) => {
    const context = await browser.newContext({
      colorScheme: scheme,
      viewport: { width: 1280, height: 800 },
    });
    const block = await harness.open(context, '/block.html');
    await harness.emit('block:show', { label: 'YouTube', task: TASK }, 'block');
    await expect(block.page.locator('#wash')).toHaveClass(/shown/);
    await harness.settle(block.page);
    // The column starts 12% in and 34% down.
    const column = await block.page.locator('.column').boundingBox();
    expect(column!.x).toBeCloseTo(1280 * 0.12, 1);
    expect(column!.y).toBeCloseTo(800 * 0.34, 1);
    await block.page.screenshot({
      path: testInfo.outputPath(`block-${scheme}.png`),
      omitBackground: true,
    });
    expect(block.reports).toEqual([]);
    await context.close();
  });
}
