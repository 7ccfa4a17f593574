// Starting sessions from the setup view and following them in the session
// view while the core's clock moves and its poller judges the window in
// front: a timed and locked one, an open one and a cycled one.
import { expect, test } from './harness';
import {
  MAIN_VIEWPORT,
  MONDAY_9AM,
  command,
  front,
  mainWindow,
  onboard,
  openMain,
  view,
} from './main-helpers';

test.use({ viewport: MAIN_VIEWPORT });

const TASK = 'Write the quarterly report';
const REPORT = front('Quarterly report.docx - Word', 'winword.exe');

test('a timed, locked session follows the poller until its time is up', async ({
  harness,
  context,
}) => {
  await onboard(harness);
  await harness.setClock(MONDAY_9AM);
  const { page, reports } = await openMain(harness, context);
  const status = page.locator('#session-status');
  const clock = page.locator('#session-clock');

  await expect(page.locator('#task-field')).toBeFocused();
  await page.keyboard.type(TASK);
  await page.locator('#setup-lock').check();
  await page.locator('#task-field').press('Enter');

  await expect(view(page, 'session')).toBeVisible();
  await expect(page.locator('#box')).toHaveClass(/in-session/);
  await expect(page.locator('#session-task')).toHaveText(TASK);
  await expect(status).toHaveText('On task');
  await expect(clock).toHaveText('25 min left');
  const end = page.locator('#session-end');
  await expect(end).toHaveText(/^Locked to 9:25\sAM$/);
  await expect(end).toBeDisabled();
  await expect(page.locator('#step-row')).toBeHidden();
  const start = (await harness.calls()).find((c) => c.name === 'start_session');
  expect(start?.args).toEqual({
    task: TASK,
    minutes: 25,
    locked: true,
    options: { steps: [], cycle: null, allow_only: [] },
  });

  // Each status with its colour; the clock line moves with each Snapshot.
  const statuses = [
    { sample: REPORT, idle: 0, text: 'On task', colour: '--lake' },
    {
      sample: front('Hacker News - Chromium', 'chrome.exe'),
      idle: 0,
      text: 'Drifting',
      colour: '--amber',
    },
    {
      sample: front('YouTube - Chromium', 'chrome.exe'),
      idle: 0,
      text: 'Blocked during focus',
      colour: '--rose',
    },
    { sample: REPORT, idle: 900, text: "Paused while you're away", colour: '--slate' },
  ];
  for (const { sample, idle, text, colour } of statuses) {
    await harness.foreground(sample);
    await harness.idle(idle);
    await harness.rounds(1);
    await expect(status).toHaveText(text);
    const [shown, token] = await status.evaluate((element, name) => {
      const probe = document.createElement('span');
      probe.style.color = `var(${name})`;
      document.body.append(probe);
      const wanted = getComputedStyle(probe).color;
      probe.remove();
      return [getComputedStyle(element).transitionDuration, wanted];
    }, colour);
    expect(shown).toBe('0.3s');
    await expect(status).toHaveCSS('color', token);
    // The status and "Locked to 9:25 AM" beside it: every piece of the meta
    // row stays in the box, and the window follows the box.
    await harness.settle(page);
    const outside = await page.evaluate(() => {
      const box = document.getElementById('box')!.getBoundingClientRect();
      return [...document.querySelectorAll('#view-session .meta-row *')]
        .filter((e) => {
          const r = e.getBoundingClientRect();
          return (
            r.width > 0 &&
            (r.left < box.left || r.right > box.right || r.top < box.top || r.bottom > box.bottom)
          );
        })
        .map((e) => e.textContent);
    });
    expect(outside).toEqual([]);
    const box = (await page.locator('#box').boundingBox())!;
    expect((await mainWindow(harness)).logical_height).toBe(Math.ceil(box.height + 28));
  }
  // A minute and a half on task, then a jump of ten minutes.
  await harness.idle(0);
  await harness.foreground(REPORT);
  await harness.rounds(30);
  await expect(status).toHaveText('On task');
  await harness.advanceClock(10 * 60);
  await harness.rounds(1);
  await expect(clock).toHaveText('14 min left');

  // The time is up: the wrap-up view shows what was focused.
  await harness.advanceClock(15 * 60);
  await harness.rounds(1);
  await expect(view(page, 'wrap')).toBeVisible();
  const wrap = page.locator('#wrap-number');
  const focused = (await command(harness, 'get_snapshot')) as {
    wrap_secs: number;
    today: { focus_secs: number };
  };
  expect(focused.wrap_secs).toBeGreaterThanOrEqual(60);
  const minutes = `${Math.floor(focused.wrap_secs / 60)}m`;
  await expect(wrap).toHaveText(minutes);
  await expect(wrap).toHaveAttribute('aria-label', `${minutes} focused this session`);
  await expect(page.locator('#box')).not.toHaveClass(/in-session/);

  // Dismissed, the setup view offers the same task again.
  await wrap.click();
  await expect(view(page, 'setup')).toBeVisible();
  await expect(page.locator('#task-field')).toHaveValue(TASK);
  await expect(page.getByRole('group', { name: 'Recent tasks' }).getByRole('button')).toHaveText([
    TASK,
  ]);
  await expect(page.locator('#setup-today')).toHaveText(
    `${Math.floor(focused.today.focus_secs / 60)}m focused today`,
  );
  await expect(page.locator('#setup-lock')).toBeChecked();
  expect(reports).toEqual([]);
});

test('an open session shows when it started and ends without a sentence', async ({
  harness,
  context,
}) => {
  await onboard(harness);
  await harness.setClock(MONDAY_9AM);
  const { page, reports } = await openMain(harness, context);

  const lock = page.locator('#setup-lock');
  await lock.check();
  await page.getByRole('radio', { name: 'No timer' }).click();
  await expect(lock).toBeDisabled();
  await expect(lock).not.toBeChecked();
  await expect(page.locator('#setup-lock').locator('xpath=..')).toHaveClass(/disabled/);
  await page.getByRole('radio', { name: '25 min' }).click();
  await expect(lock).toBeEnabled();
  await expect(lock).not.toBeChecked();
  // The lengths are one radio group: the arrows move the choice.
  await page.getByRole('radio', { name: '25 min' }).press('ArrowLeft');
  await expect(page.getByRole('radio', { name: 'No timer' })).toBeFocused();
  await expect(page.getByRole('radio', { name: 'No timer' })).toHaveAttribute(
    'aria-checked',
    'true',
  );
  await expect(lock).toBeDisabled();

  // Nothing typed: the core's refusal, then a start clears it.
  await page.locator('#start-focus').click();
  await expect(page.locator('#setup-error')).toHaveText('Name your task to start.');
  await page.locator('#task-field').fill('Inbox zero');
  await page.locator('#start-focus').click();
  await expect(view(page, 'session')).toBeVisible();
  await expect(page.locator('#setup-error')).toHaveText('');
  await expect(page.locator('#session-clock')).toHaveText(/^Started 9:00\sAM$/);
  await expect(page.locator('#session-end')).toHaveText('End session');
  await expect(page.locator('#session-end')).toBeEnabled();

  await page.locator('#session-end').click();
  await expect(view(page, 'wrap')).toBeVisible();
  await expect(page.locator('#wrap-number')).toHaveText('0m');
  const calls = await harness.calls();
  expect(calls.filter((c) => c.name === 'start_session').map((c) => c.args)).toEqual([
    { task: '', minutes: null, locked: false, options: { steps: [], cycle: null, allow_only: [] } },
    {
      task: 'Inbox zero',
      minutes: null,
      locked: false,
      options: { steps: [], cycle: null, allow_only: [] },
    },
  ]);
  expect(calls.filter((c) => c.name === 'end_session').at(-1)?.args).toEqual({ confirm: null });
  expect(reports).toEqual([]);
});

test('a cycled session counts down to its break, shows the break and then its last round', async ({
  harness,
  context,
}) => {
  await onboard(harness);
  await harness.setClock(MONDAY_9AM);
  const { page, reports } = await openMain(harness, context);
  const clock = page.locator('#session-clock');

  await page.locator('#task-field').fill(TASK);
  await page.getByRole('radio', { name: 'No timer' }).click();
  await page.locator('#extra-breaks').click();
  await expect(page.locator('#extra-breaks')).toHaveAttribute('aria-expanded', 'true');
  // The breaks stand in for the lengths; the lock goes by the rounds.
  await expect(page.getByRole('group', { name: 'Session length' })).toBeHidden();
  await expect(page.locator('#breaks-work')).toBeFocused();
  await expect(page.locator('#setup-lock')).toBeEnabled();
  await expect(page.locator('#breaks-summary')).toHaveText(
    'About 2h 50m in total, ending after round 3.',
  );
  await page.locator('#breaks-rounds').selectOption({ label: 'Until I stop' });
  await expect(page.locator('#breaks-summary')).toHaveText('Repeats until you end the session.');
  await expect(page.locator('#setup-lock')).toBeDisabled();
  await page.locator('#breaks-work').selectOption({ label: '25 min' });
  await page.locator('#breaks-break').selectOption({ label: '5 min' });
  await page.locator('#breaks-rounds').selectOption({ label: '2' });
  await expect(page.locator('#breaks-summary')).toHaveText(
    'About 55m in total, ending after round 2.',
  );
  await expect(page.locator('#setup-lock')).toBeEnabled();
  // Closed, the breaks give the lengths back as they were; open again, the rounds count.
  await page.locator('#extra-breaks').click();
  await expect(page.getByRole('radio', { name: 'No timer' })).toHaveAttribute(
    'aria-checked',
    'true',
  );
  await expect(page.locator('#setup-lock')).toBeDisabled();
  await page.locator('#extra-breaks').click();
  await expect(page.locator('#setup-lock')).toBeEnabled();
  await page.locator('#start-focus').click();

  await expect(view(page, 'session')).toBeVisible();
  await expect(clock).toHaveText('Break in 25 min');
  await harness.foreground(REPORT);
  await harness.advanceClock(25 * 60);
  await harness.rounds(1);
  await expect(page.locator('#session-status')).toHaveText('On a break');
  await expect(page.locator('#view-session')).toHaveAttribute('data-status', 'break');
  await expect(clock).toHaveText(/^Back at 9:30\sAM$/);
  await harness.advanceClock(5 * 60);
  await harness.rounds(1);
  await expect(page.locator('#session-status')).toHaveText('On task');
  // The last round counts down to the session's end, not to a break.
  await expect(clock).toHaveText(/^2[45] min left$/);

  const start = (await harness.calls()).find((c) => c.name === 'start_session');
  expect(start?.args).toEqual({
    task: TASK,
    minutes: null,
    locked: false,
    options: { steps: [], cycle: { work_mins: 25, break_mins: 5, rounds: 2 }, allow_only: [] },
  });
  expect(reports).toEqual([]);
});

test('the extras: steps, an allow list and the schedule, sent with the start and reset after it', async ({
  harness,
  context,
}) => {
  await onboard(harness);
  await harness.setClock(MONDAY_9AM);
  // An earlier session saw Slack in front: it is among the recent apps.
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
  const { page, reports } = await openMain(harness, context);
  // The recent tasks are offered; the field is the user's.
  await expect(page.getByRole('group', { name: 'Recent tasks' }).getByRole('button')).toHaveText([
    'Warm up',
  ]);
  await expect(page.locator('#task-field')).toHaveValue('');

  await page.locator('#task-field').fill('Ship the release notes');
  await page.locator('#extra-steps').click();
  const fields = page.locator('#step-fields input');
  await expect(fields).toHaveCount(1);
  await expect(fields.first()).toBeFocused();
  await expect(fields.first()).toHaveAttribute('placeholder', 'First step');
  // Enter or Backspace on the only, empty field changes nothing; five fields at most.
  await page.keyboard.press('Enter');
  await page.keyboard.press('Backspace');
  await expect(fields).toHaveCount(1);
  for (const text of ['Outline', 'Draft', 'Check links', 'Proofread', 'Publish']) {
    await page.keyboard.type(text);
    await page.keyboard.press('Enter');
  }
  await expect(fields).toHaveCount(5);
  await expect(fields.nth(1)).toHaveAttribute('placeholder', 'Next step');
  // Backspace in an emptied field takes it away and goes back one.
  await fields.nth(2).fill('');
  await fields.nth(2).press('Backspace');
  await expect(fields).toHaveCount(4);
  await expect(fields.nth(1)).toBeFocused();
  expect(await fields.evaluateAll((all) => all.map((f) => (f as HTMLInputElement).value))).toEqual([
    'Outline',
    'Draft',
    'Proofread',
    'Publish',
  ]);
  await expect(fields.nth(3)).toHaveAttribute('aria-label', 'Step 4');

  await page.locator('#extra-allow').click();
  await expect(page.locator('#allow-field')).toBeFocused();
  const allowChips = page
    .getByRole('group', { name: 'Allowed apps and sites' })
    .getByRole('checkbox');
  await expect(allowChips).toHaveText(['slack']);
  await expect(allowChips.first()).toHaveAttribute('title', 'slack.exe');
  await expect(allowChips.first()).toHaveAttribute('aria-checked', 'false');
  await page.keyboard.type('Slack.exe ');
  await page.keyboard.press('Enter');
  await expect(page.locator('#allow-field')).toHaveValue('');
  await expect(allowChips).toHaveText(['slack']);
  await expect(allowChips.first()).toHaveAttribute('aria-checked', 'true');
  await page.keyboard.type('Docs.google.com');
  await page.keyboard.press('Enter');
  await page.keyboard.type('github.com');
  await expect(allowChips).toHaveText(['slack', 'docs.google.com']);

  // The schedule panel loads what is stored and saves each change itself.
  await page.locator('#extra-schedule').click();
  await expect(page.locator('#schedule-summary')).toHaveText(
    'Sessions start when you click Start focus.',
  );
  await expect(page.locator('#schedule-time')).toHaveValue('09:00');
  await expect(page.getByRole('group', { name: 'Days' }).getByRole('checkbox')).toHaveText([
    'Mon',
    'Tue',
    'Wed',
    'Thu',
    'Fri',
    'Sat',
    'Sun',
  ]);
  await page.locator('#schedule-on').check();
  await expect(page.locator('#schedule-summary')).toHaveText(
    'Mon, Tue, Wed, Thu, Fri at 9:00 AM, for 50 min.',
  );
  await page.getByRole('checkbox', { name: 'Fri' }).click();
  await page.locator('#schedule-time').fill('');
  await page.locator('#schedule-length').selectOption({ label: '90 min' });
  await expect(page.locator('#schedule-summary')).toHaveText(
    'Mon, Tue, Wed, Thu at 9:00 AM, for 90 min.',
  );
  await expect
    .poll(
      async () => (await harness.calls()).filter((c) => c.name === 'save_schedule').at(-1)?.args,
    )
    .toEqual({
      schedule: { enabled: true, days: [0, 1, 2, 3], start_minute: 540, length_mins: 90 },
    });
  // The saves came in a burst of changes as few calls, not one per change.
  const saves = async () => (await harness.calls()).filter((c) => c.name === 'save_schedule');
  expect((await saves()).length).toBeLessThan(4);
  // The time is followed as it is edited: WebKit commits a time field's
  // "change" only when the field loses the focus, and tells "input" before.
  await page.locator('#schedule-time').evaluate((field: HTMLInputElement) => {
    field.value = '23:00';
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await expect(page.locator('#schedule-summary')).toHaveText(
    'Mon, Tue, Wed, Thu at 11:00 PM, for 90 min.',
  );
  await expect
    .poll(async () => (await saves()).at(-1)?.args)
    .toEqual({
      schedule: { enabled: true, days: [0, 1, 2, 3], start_minute: 1380, length_mins: 90 },
    });

  await page.locator('#start-focus').click();
  await expect(view(page, 'session')).toBeVisible();
  await expect(page.locator('#step-text')).toHaveText('Outline');
  await expect(page.locator('#step-counter')).toHaveText('1 of 4');
  const start = (await harness.calls()).filter((c) => c.name === 'start_session').at(-1);
  expect(start?.args).toEqual({
    task: 'Ship the release notes',
    minutes: 25,
    locked: false,
    options: {
      steps: ['Outline', 'Draft', 'Proofread', 'Publish'],
      cycle: null,
      allow_only: ['slack.exe', 'docs.google.com', 'github.com'],
    },
  });

  // The next setup starts from a clean slate, with the task kept.
  await command(harness, 'end_session', {
    confirm: "I'm choosing to stop focusing on Ship the release notes",
  });
  await command(harness, 'dismiss_wrap');
  await expect(view(page, 'setup')).toBeVisible();
  await expect(page.locator('#task-field')).toHaveValue('Ship the release notes');
  for (const name of ['steps', 'breaks', 'allow', 'schedule']) {
    await expect(page.locator(`#panel-${name}`)).toBeHidden();
    await expect(page.locator(`#extra-${name}`)).toHaveAttribute('aria-expanded', 'false');
  }
  await page.locator('#extra-steps').click();
  await expect(fields).toHaveCount(1);
  await expect(fields.first()).toHaveValue('');
  await page.locator('#extra-allow').click();
  await expect(allowChips).toHaveText(['slack']);
  await expect(allowChips.first()).toHaveAttribute('aria-checked', 'false');
  expect(reports).toEqual([]);
});

// Each status colours the dot and the text by its own token, in both
// schemes; no other view's rules reach them.
const STATUS_LOOKS = [
  { status: 'on_task', dot: '--lake', opacity: '1', text: '--lake' },
  { status: 'drifting', dot: '--amber', opacity: '1', text: '--amber' },
  { status: 'blocked', dot: '--rose', opacity: '1', text: '--rose' },
  { status: 'away', dot: '--slate', opacity: '1', text: '--slate' },
  { status: 'break', dot: '--lake', opacity: '0.45', text: '--slate' },
];

for (const scheme of ['dark', 'light'] as const) {
  test(`the status dot and text take their colours in the ${scheme} scheme`, async ({
    harness,
    browser,
  }) => {
    await onboard(harness);
    const context = await browser.newContext({ colorScheme: scheme, viewport: MAIN_VIEWPORT });
    await command(harness, 'start_session', {
      task: TASK,
      minutes: 25,
      locked: false,
      options: null,
    });
    const { page, reports } = await openMain(harness, context);
    const dot = page.locator('#view-session .status-dot');
    const text = page.locator('#session-status');
    const snapshot = (await command(harness, 'get_snapshot')) as Record<string, unknown>;
    const colour = (token: string) =>
      page.evaluate((token) => {
        const probe = document.createElement('span');
        probe.style.color = `var(${token})`;
        document.body.append(probe);
        const value = getComputedStyle(probe).color;
        probe.remove();
        return value;
      }, token);
    for (const look of STATUS_LOOKS) {
      await harness.emit('state', { ...snapshot, status: look.status });
      await expect(page.locator('#view-session')).toHaveAttribute('data-status', look.status);
      await expect(dot, look.status).toHaveCSS('background-color', await colour(look.dot));
      await expect(dot, look.status).toHaveCSS('opacity', look.opacity);
      await expect(dot).toHaveCSS('width', '8px');
      await expect(text, look.status).toHaveCSS('color', await colour(look.text));
    }
    expect(reports).toEqual([]);
    await context.close();
  });
}
