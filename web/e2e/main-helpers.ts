// What the main page's tests share: opening the page in the window "main",
// bringing the core to a state through its own commands, and reading what
// the shell did with the window.
import type { BrowserContext, Page } from '@playwright/test';
import { expect, type Harness, type ProgramPage } from './harness';

// Monday, 2 March 2026, 9:00 in the zone of the pages and the core (UTC).
export const MONDAY_9AM = Date.UTC(2026, 2, 2, 9, 0) / 1000;

// The window "main" as it is created.
export const MAIN_VIEWPORT = { width: 440, height: 400 };

export const DEFAULT_CATEGORIES = ['social', 'entertainment', 'games'];

export interface ShellWindow {
  label: string;
  visible: boolean;
  focused: boolean;
  minimized: boolean;
  logical_width: number;
  logical_height: number;
}

export async function mainWindow(harness: Harness): Promise<ShellWindow> {
  const shell = (await harness.shell()) as { windows: ShellWindow[] };
  return shell.windows.find((w) => w.label === 'main')!;
}

// A command as the page would send it; fails the test when the core refuses.
export async function command(
  harness: Harness,
  name: string,
  args: unknown = {},
): Promise<unknown> {
  const result = await harness.invoke(name, JSON.stringify(args));
  expect(result, `${name} ${JSON.stringify(result.error)}`).toMatchObject({ ok: true });
  return result.value;
}

// Onboarding done through the core; `guide` keeps the first-run guide at its
// first step, otherwise it is cleared the way ending a session clears it.
export async function onboard(harness: Harness, { guide = false } = {}): Promise<void> {
  await command(harness, 'finish_onboarding', { categories: DEFAULT_CATEGORIES, autostart: false });
  if (!guide) await command(harness, 'end_session', { confirm: null });
}

export async function openMain(harness: Harness, context: BrowserContext): Promise<ProgramPage> {
  const program = await harness.open(context, '/index.html');
  await expect(program.page.locator('#box > section:not([hidden])')).toHaveCount(1);
  return program;
}

// Stops the page's clock where it stands (a test that has installed it) so
// that its timers fire only when the test moves time on. The clock goes on
// running while the test reads the page's time and asks for the pause, and
// on a busy machine that can take longer than any margin chosen here; a
// pause asked for a moment already past is refused without effect, so it is
// asked again from the page's new time.
export async function pauseClock(page: Page, context: BrowserContext): Promise<void> {
  for (;;) {
    try {
      await context.clock.pauseAt((await page.evaluate(() => Date.now())) + 100);
      return;
    } catch (error) {
      if (!String(error).includes('Cannot fast-forward to the past')) throw error;
    }
  }
}

export function view(page: Page, name: string) {
  return page.locator(`#view-${name}`);
}

// The view that shows, by its name.
export async function shownView(page: Page): Promise<string | null> {
  return page.locator('#box > section:not([hidden])').getAttribute('data-view');
}

// An application window in front, as the poller samples it.
export function front(title: string, exe: string) {
  return { window: 0x51, title, exe, pid: 900 };
}
