// Ending a session: ticking its steps, the typed sentence of the confirm
// view, a locked session's refusal, and the wrap-up with its dismissal.
import { expect, test } from './harness';
import {
  MONDAY_9AM,
  command,
  onboard,
  openMain,
  pauseClock,
  view,
  MAIN_VIEWPORT,
} from './main-helpers';

test.use({ viewport: MAIN_VIEWPORT });

const TASK = 'Write the quarterly report for the board of directors';
// Six words of the task at most, and "..." when there were more.
const SENTENCE = "I'm choosing to stop focusing on Write the quarterly report for the...";

async function startWithSteps(
  harness: Parameters<typeof onboard>[0],
  { steps, locked = false }: { steps: string[]; locked?: boolean },
): Promise<void> {
  await onboard(harness);
  await harness.setClock(MONDAY_9AM);
  await command(harness, 'start_session', {
    task: TASK,
    minutes: 25,
    locked,
    options: { steps, cycle: null, allow_only: [] },
  });
}

test('ticking a step, then ending early with the typed sentence', async ({ harness, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await onboard(harness);
  await harness.setClock(MONDAY_9AM);
  const { page, reports } = await openMain(harness, context);
  await page.locator('#task-field').fill(TASK);
  await page.locator('#extra-steps').click();
  await page.keyboard.type('Outline');
  await page.keyboard.press('Enter');
  await page.keyboard.type('Draft the numbers');
  await page.locator('#start-focus').click();

  await expect(view(page, 'session')).toBeVisible();
  await expect(page.locator('#step-text')).toHaveText('Outline');
  await expect(page.locator('#step-counter')).toHaveText('1 of 2');
  const check = page.getByRole('button', { name: 'Mark step done' });
  // The tick shows for a moment only: a busy machine can let a poll of the
  // class miss it, so the page itself notes that it was shown.
  await check.evaluate((button) => {
    const seen = button as HTMLElement;
    new MutationObserver(() => {
      if (seen.classList.contains('ticked')) seen.dataset.wasTicked = 'yes';
    }).observe(seen, { attributes: true, attributeFilter: ['class'] });
  });
  await check.click();
  await expect(check).toHaveAttribute('data-was-ticked', 'yes');
  await expect(page.locator('#step-text')).toHaveText('Draft the numbers');
  await expect(page.locator('#step-counter')).toHaveText('2 of 2');
  await expect(check).not.toHaveClass(/ticked/);
  expect(
    (await harness.calls()).filter((c) => c.name === 'toggle_step').map((c) => c.args),
  ).toEqual([{ index: 0 }]);

  // Ending asks for the sentence.
  await page.locator('#session-end').click();
  await expect(view(page, 'confirm')).toBeVisible();
  await expect(page.locator('#confirm-title')).toHaveText('Stop early?');
  await expect(page.locator('#confirm-body')).toHaveText(
    'To end this session, type this sentence:',
  );
  await expect(page.locator('#confirm-sentence')).toHaveText(SENTENCE);
  const field = page.getByRole('textbox', { name: 'To end this session, type this sentence:' });
  await expect(field).toBeFocused();
  const confirm = page.locator('#confirm-button');
  await expect(confirm).toHaveText('End session');
  await expect(confirm).toBeDisabled();
  await expect(page.locator('#confirm-keep')).toHaveText('Keep focusing');

  // Pasting is refused.
  await page.evaluate((text) => navigator.clipboard.writeText(text), SENTENCE);
  await page.keyboard.press('ControlOrMeta+V');
  await expect(field).toHaveValue('');
  await expect(page.getByRole('alert').filter({ hasText: 'Type it out.' })).toHaveText(
    'Type it out. Pasting is off here.',
  );

  // A wrong sentence leaves the button off, and Enter does nothing.
  await page.keyboard.type("I'm choosing to stop focusing on Write the report");
  await expect(confirm).toBeDisabled();
  await page.keyboard.press('Enter');
  await expect(view(page, 'confirm')).toBeVisible();

  // The right one, with a curly apostrophe, in lower case and without the dots.
  await field.fill('');
  await field.pressSequentially(
    'i\u2019m choosing to stop focusing on write the quarterly report for the',
  );
  await expect(confirm).toBeEnabled();
  await expect(page.locator('#confirm-error')).toHaveText('');
  await page.keyboard.press('Enter');

  await expect(view(page, 'wrap')).toBeVisible();
  await expect(page.locator('#wrap-number')).toHaveText('0m');
  // Reached by the keyboard, the number shows its ring at once.
  await expect(page.locator('#wrap-number')).toBeFocused();
  expect(await page.locator('#wrap-number').evaluate((n) => n.matches(':focus-visible'))).toBe(
    true,
  );
  expect((await harness.calls()).filter((c) => c.name === 'end_session').at(-1)?.args).toEqual({
    confirm: 'i\u2019m choosing to stop focusing on write the quarterly report for the',
  });

  // The wrap-up goes by keyboard too, to the setup view with the task ready.
  await page.locator('#wrap-number').focus();
  await page.keyboard.press('Enter');
  await expect(view(page, 'setup')).toBeVisible();
  const task = page.locator('#task-field');
  await expect(task).toHaveValue(TASK);
  await expect(task).toBeFocused();
  // Selected, so that the next task replaces it as it is typed.
  expect(
    await task.evaluate((f: HTMLTextAreaElement) => [f.selectionStart, f.selectionEnd]),
  ).toEqual([0, TASK.length]);
  expect((await harness.calls()).filter((c) => c.name === 'dismiss_wrap')).toHaveLength(1);
  expect(reports).toEqual([]);
});

test('a locked session refuses the end with its text, shown as a toast', async ({
  harness,
  context,
}) => {
  await context.clock.install();
  await startWithSteps(harness, { steps: ['Outline'], locked: true });
  const { page, reports } = await openMain(harness, context);

  await page.getByRole('button', { name: 'Mark step done' }).click();
  await expect(page.locator('#all-done-row')).toBeVisible();
  await expect(page.locator('#all-done-row')).toContainText('All steps done. Nice work.');
  await expect(page.locator('#step-row')).toBeHidden();
  await expect(page.locator('#session-end')).toBeHidden();

  await pauseClock(page, context);
  await page.locator('#all-done-end').click();
  const toast = page.locator('#toast');
  await expect(toast).toHaveText(/^This session is locked until 9:25\sAM\.$/);
  await expect(toast).toHaveAttribute('role', 'status');
  await expect(view(page, 'session')).toBeVisible();

  // A second toast within the four seconds keeps the line up four seconds more.
  // Its text is the first one's, so the page notes when the line is set again:
  // the refusal comes back asynchronously, and the clock may move only after.
  await context.clock.fastForward(3000);
  await toast.evaluate((line) => {
    new MutationObserver(() => {
      (line as HTMLElement).dataset.setAgain = 'yes';
    }).observe(line, { childList: true });
  });
  await page.locator('#all-done-end').click();
  await expect(toast).toHaveAttribute('data-set-again', 'yes');
  await context.clock.fastForward(3000);
  await expect(toast).toBeVisible();
  await context.clock.fastForward(1100);
  await expect(toast).toBeHidden();
  expect(reports).toEqual([]);
});

test('the confirm view stays through Snapshots, and the session ending under it leaves it', async ({
  harness,
  context,
}) => {
  await startWithSteps(harness, { steps: ['Outline'] });
  const { page, reports } = await openMain(harness, context);

  // Escape cancels back to the session view.
  await page.locator('#session-end').click();
  await expect(view(page, 'confirm')).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(view(page, 'session')).toBeVisible();

  await page.locator('#session-end').click();
  await page.keyboard.type("I'm choosing");
  await harness.rounds(2);
  await expect(view(page, 'confirm')).toBeVisible();
  await expect(page.locator('#confirm-field')).toHaveValue("I'm choosing");

  // The time runs out while the sentence is half typed.
  await harness.advanceClock(25 * 60);
  await harness.rounds(1);
  await expect(view(page, 'wrap')).toBeVisible();
  // The core ended it; the page sent nothing (the one call is the setup's).
  expect((await harness.calls()).filter((c) => c.name === 'end_session')).toHaveLength(1);
  expect(reports).toEqual([]);
});
