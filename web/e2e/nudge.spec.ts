// The nudge banner against the real core: each kind of banner as the core
// raises it, the answers it sends, and how it looks at the window's size.
import { expect, test, type ProgramPage } from './harness';
import {
  EDITOR,
  NEWS,
  TASK,
  callCount,
  invokeOk,
  roundsUntil,
  sentSince,
  startSession,
} from './world';

function parts(program: ProgramPage) {
  const page = program.page;
  return {
    banner: page.locator('#banner'),
    question: page.locator('#question'),
    name: page.locator('#question strong'),
    forTask: page.locator('#for-task'),
    primary: page.locator('#primary'),
  };
}

// The page's own clock text for a Unix time, from its shared module.
async function clockText(program: ProgramPage, unix: number): Promise<string> {
  const url = await program.apiUrl();
  return program.page.evaluate(
    async ([moduleUrl, at]) => {
      const api = (await import(moduleUrl)) as typeof import('../src/api');
      return api.formatClock(at);
    },
    [url, unix] as const,
  );
}

const colour = (program: ProgramPage, selector: string, property: string) =>
  program.page
    .locator(selector)
    .evaluate((e, p) => getComputedStyle(e).getPropertyValue(p), property);

const token = (program: ProgramPage, name: string) =>
  program.page.evaluate((n) => {
    // A token as the browser resolves it to a colour.
    const probe = document.createElement('i');
    probe.style.color = `var(${n})`;
    document.body.append(probe);
    const out = getComputedStyle(probe).color;
    probe.remove();
    return out;
  }, name);

test('a drift banner names the step, and each answer reaches the core', async ({
  harness,
  context,
}) => {
  const nudge = await harness.open(context, '/nudge.html');
  const { banner, question, name, forTask, primary } = parts(nudge);
  await startSession(harness, { steps: ['Outline the intro'] });
  await harness.foreground(NEWS);
  await roundsUntil(harness, 'nudge:show', 'nudge');

  await expect(banner).toHaveClass(/shown/);
  await expect(banner).toHaveAttribute('role', 'alertdialog');
  await expect(question).toHaveText('Still on Outline the intro?');
  await expect(name).toHaveText('Outline the intro');
  await expect(forTask).toBeVisible();
  await expect(forTask).toHaveText('This is for my task');
  await expect(primary).toHaveText('Back to it');
  expect(await colour(nudge, '.dot', 'background-color')).toBe(await token(nudge, '--amber'));
  // The window never has the keyboard: the page takes none for itself.
  expect(await nudge.page.evaluate(() => document.activeElement === document.body)).toBe(true);

  let from = await callCount(harness);
  await primary.click();
  await expect(banner).not.toHaveClass(/shown/);
  expect(await sentSince(harness, from)).toEqual(['nudge_back']);

  // Still on the news: the core asks again, and this time it is for the task.
  await roundsUntil(harness, 'nudge:show', 'nudge');
  await expect(banner).toHaveClass(/shown/);
  from = await callCount(harness);
  await forTask.click();
  await expect(banner).not.toHaveClass(/shown/);
  expect(await sentSince(harness, from)).toEqual(['nudge_for_task']);
  // The core remembers the answer: the news no longer counts as a drift.
  await expect(roundsUntil(harness, 'nudge:show', 'nudge', 20)).rejects.toThrow();
  expect(nudge.reports).toEqual([]);
});

test("the guide's banners move the guide on; the drift banner then has its own answer", async ({
  harness,
  context,
}) => {
  const nudge = await harness.open(context, '/nudge.html');
  const { banner, question, forTask, primary } = parts(nudge);
  await invokeOk(harness, 'finish_onboarding', { categories: [], autostart: false });
  await startSession(harness);

  await expect(banner).toHaveClass(/shown/);
  await expect(question).toHaveText('This is a nudge. It shows up when you drift.');
  await expect(banner).toHaveAttribute('role', 'alertdialog');
  await expect(primary).toHaveText('Got it');
  await expect(forTask).toBeHidden();

  const from = await callCount(harness);
  await primary.click();
  await expect(question).toHaveText('This is a break. Focus time pauses.');
  await expect(primary).toHaveText('Back to the task');
  await expect(forTask).toBeHidden();
  // Away from the button, once its colour has settled.
  await nudge.page.mouse.move(0, 0);
  const lake = await token(nudge, '--lake');
  await expect.poll(() => colour(nudge, '#primary', 'background-color')).toBe(lake);
  expect(await colour(nudge, '.dot', 'background-color')).toBe(lake);

  await primary.click();
  await expect(banner).not.toHaveClass(/shown/);
  expect(await sentSince(harness, from)).toEqual(['guide_advance', 'guide_advance']);

  // The guide is over: a drift asks the usual question with the usual buttons.
  await harness.foreground(NEWS);
  await roundsUntil(harness, 'nudge:show', 'nudge');
  await expect(question).toHaveText(`Still on ${TASK}?`);
  await expect(primary).toHaveText('Back to it');
  await expect(forTask).toBeVisible();
  await nudge.page.mouse.move(0, 0);
  const amber = await token(nudge, '--amber');
  await expect.poll(() => colour(nudge, '#primary', 'background-color')).toBe(amber);
  await primary.click();
  expect((await sentSince(harness, from)).at(-1)).toBe('nudge_back');
  expect(nudge.reports).toEqual([]);
});

test('the break banners tell the time and offer no button', async ({ harness, context }) => {
  const nudge = await harness.open(context, '/nudge.html');
  const { banner, question, name, forTask, primary } = parts(nudge);
  await startSession(harness, { cycle: { work_mins: 25, break_mins: 5, rounds: 2 } });
  await harness.foreground(EDITOR);
  await harness.rounds(1);

  await harness.advanceClock(25 * 60);
  const start = (await roundsUntil(harness, 'nudge:show', 'nudge')) as {
    banner: { kind: string; until: number };
  };
  expect(start.banner.kind).toBe('break_start');
  const until = await clockText(nudge, start.banner.until);
  await expect(banner).toHaveClass(/shown/);
  await expect(question).toHaveText(`Break until ${until}. Blocks are paused.`);
  await expect(name).toHaveText(until);
  await expect(banner).toHaveAttribute('role', 'status');
  await expect(primary).toBeHidden();
  await expect(forTask).toBeHidden();
  const lake = await token(nudge, '--lake');
  expect(await colour(nudge, '.dot', 'background-color')).toBe(lake);
  expect(await colour(nudge, '#banner', 'padding-right')).toBe('18px');

  await harness.advanceClock(5 * 60);
  await roundsUntil(harness, 'nudge:show', 'nudge');
  await expect(question).toHaveText(`Break's over. Back to ${TASK}.`);
  await expect(name).toHaveText(TASK);
  await expect(banner).toHaveAttribute('role', 'status');
  await expect(primary).toBeHidden();
  await expect(forTask).toBeHidden();
  expect(nudge.reports).toEqual([]);
});

test('a banner without a name, one with a long name, and one shown twice', async ({
  harness,
  context,
}) => {
  const nudge = await harness.open(context, '/nudge.html');
  const { banner, question, forTask, primary } = parts(nudge);
  await nudge.page.setViewportSize({ width: 560, height: 64 });
  const drift = (task: string | null, step: string | null = null) =>
    harness.emit('nudge:show', { banner: { kind: 'drift' }, step, task }, 'nudge');

  await drift(null);
  await expect(question).toHaveText('Still on your task?');
  await expect(banner).toHaveClass(/shown/);
  const widths = async () => [
    (await forTask.boundingBox())?.width,
    (await primary.boundingBox())?.width,
  ];
  const natural = await widths();

  await drift('Rewrite the whole onboarding flow for the enterprise customers and the partners');
  const cut = await question.evaluate((e) => ({
    overflows: e.scrollWidth > e.clientWidth,
    ellipsis: getComputedStyle(e).textOverflow,
    lines: Math.round(
      e.getBoundingClientRect().height / parseFloat(getComputedStyle(e).lineHeight),
    ),
  }));
  expect(cut).toEqual({ overflows: true, ellipsis: 'ellipsis', lines: 1 });
  expect(await widths()).toEqual(natural);

  // Every show slides in anew, also while the banner is up.
  await nudge.page.evaluate(() => {
    const seen: boolean[] = [];
    (window as unknown as { seen: boolean[] }).seen = seen;
    const target = document.getElementById('banner')!;
    new MutationObserver(() => seen.push(target.classList.contains('shown'))).observe(target, {
      attributeFilter: ['class'],
    });
  });
  await drift(TASK);
  await expect(banner).toHaveClass(/shown/);
  expect(await nudge.page.evaluate(() => (window as unknown as { seen: boolean[] }).seen)).toEqual([
    false,
    true,
  ]);
  expect(await banner.evaluate((e) => getComputedStyle(e).transitionDuration)).toBe('0.18s, 0.18s');

  await harness.emit('nudge:hide', null, 'nudge');
  await expect(banner).not.toHaveClass(/shown/);
  expect(nudge.reports).toEqual([]);
});

const KINDS = [
  { kind: 'drift', step: 'Outline the intro' },
  { kind: 'break_start', step: null },
  { kind: 'break_end', step: null },
  { kind: 'guide_nudge', step: null },
  { kind: 'guide_break', step: null },
] as const;

for (const scheme of ['dark', 'light'] as const) {
  test(`every banner at the window's size in the ${scheme} scheme`, async ({
    harness,
    browser,
  }, testInfo) => {
    const context = await browser.newContext({
      colorScheme: scheme,
      viewport: { width: 560, height: 64 },
    });
    const nudge = await harness.open(context, '/nudge.html');
    const until = Math.floor(Date.UTC(2026, 2, 9, 14, 5) / 1000);
    for (const { kind, step } of KINDS) {
      await harness.emit(
        'nudge:show',
        { banner: kind === 'break_start' ? { kind, until } : { kind }, step, task: TASK },
        'nudge',
      );
      await expect(nudge.page.locator('#banner')).toHaveClass(/shown/);
      await harness.settle(nudge.page);
      // In place, the pill fills the window inside its margins.
      const box = await nudge.page.locator('#banner').boundingBox();
      expect(box).toEqual({ x: 8, y: 6, width: 544, height: 50 });
      await nudge.page.screenshot({
        path: testInfo.outputPath(`nudge-${kind}-${scheme}.png`),
        omitBackground: true,
      });
    }
    expect(nudge.reports).toEqual([]);
    await context.close();
  });
}
