// Moves the harness's world the way a user's day does: sessions started and
// ended as the main page would send them, windows in front, time passing on
// the manual clock. Shared by the specs of the surfaces and the main views.
import { expect, type Harness } from './harness';

export const TASK = 'Write the report';

// A window that serves the task, one the rules take for a drift (news is not
// blocked by default), and one they block (entertainment is).
export const EDITOR = { window: 0x51, title: 'report.md - Visual Studio Code', exe: 'code.exe' };
export const NEWS = { window: 0x52, title: 'Hacker News - Google Chrome', exe: 'chrome.exe' };
export const VIDEO = { window: 0x53, title: 'YouTube - Google Chrome', exe: 'chrome.exe' };

// One poll round waits this long on the manual clock.
export const ROUND_SECS = 3;

export interface SessionArgs {
  task?: string;
  minutes?: number | null;
  locked?: boolean;
  steps?: string[];
  cycle?: { work_mins: number; break_mins: number; rounds: number | null } | null;
}

export async function startSession(harness: Harness, args: SessionArgs = {}): Promise<unknown> {
  const { task = TASK, minutes = 50, locked = false, steps = [], cycle = null } = args;
  const options = { steps, cycle, allow_only: [] };
  const out = await harness.invoke(
    'start_session',
    JSON.stringify({ task, minutes, locked, options }),
  );
  expect(out.ok, JSON.stringify(out.error)).toBe(true);
  return out.value;
}

export async function invokeOk(harness: Harness, name: string, args: unknown = {}) {
  const out = await harness.invoke(name, JSON.stringify(args));
  expect(out.ok, `${name}: ${JSON.stringify(out.error)}`).toBe(true);
  return out.value;
}

// Runs poll rounds until the core has emitted an event named `name` to
// `target` since `from` (an index into the event log); gives up after `most`.
export async function roundsUntil(
  harness: Harness,
  name: string,
  target: string,
  most = 40,
): Promise<unknown> {
  const from = (await harness.events()).length;
  for (let i = 0; i < most; ++i) {
    await harness.rounds(1);
    const hit = (await harness.events(from)).find((e) => e.name === name && e.target === target);
    if (hit) return hit.payload;
  }
  throw new Error(`no ${name} to ${target} after ${most} rounds`);
}

// Names of the commands the pages sent since the call with index `from`.
export async function sentSince(harness: Harness, from: number): Promise<string[]> {
  return (await harness.calls()).slice(from).map((c) => c.name);
}

export async function callCount(harness: Harness): Promise<number> {
  return (await harness.calls()).length;
}

// A whole session of `secs` focused seconds at the editor, started at the
// Unix time `at` on the manual clock, then ended without a timer's help.
export async function focusFor(harness: Harness, at: number, secs: number): Promise<void> {
  await harness.setClock(at);
  await startSession(harness, { minutes: null });
  await harness.foreground(EDITOR);
  // The first round counts nothing. Then rounds late by two periods count
  // three periods each (the core caps no gap that short), and on-time ones
  // the rest.
  await harness.rounds(1);
  const long = Math.floor(secs / (3 * ROUND_SECS));
  await harness.rounds(long, 2 * ROUND_SECS);
  await harness.rounds(Math.ceil((secs - long * 3 * ROUND_SECS) / ROUND_SECS));
  await invokeOk(harness, 'end_session', { confirm: null });
  await invokeOk(harness, 'dismiss_wrap');
}

const DAY_SECS = 86_400;

// Noon UTC on a Friday: sessions of an hour or less stay inside one local
// day in any zone within eleven hours of UTC.
export const TODAY_NOON = Math.floor(Date.UTC(2026, 2, 13, 12) / 1000);

// Focused minutes per day, oldest first, today last, each day's session at
// noon on the manual clock; the clock stays on today afterwards.
export async function focusDays(harness: Harness, minutes: number[]): Promise<void> {
  for (const [i, mins] of minutes.entries()) {
    const at = TODAY_NOON - (minutes.length - 1 - i) * DAY_SECS;
    if (mins > 0) await focusFor(harness, at, mins * 60);
  }
  await harness.setClock(TODAY_NOON + 3600);
}

// Changes some settings the way the settings view would send them, with
// every other member as stored.
export async function saveSettings(harness: Harness, change: Record<string, unknown>) {
  const view = (await invokeOk(harness, 'get_settings')) as { settings: Record<string, unknown> };
  const settings = { ...view.settings, ...change };
  await invokeOk(harness, 'save_settings', { settings, confirm: null });
}

export async function onboard(harness: Harness): Promise<void> {
  const categories = ['social', 'entertainment'];
  await invokeOk(harness, 'finish_onboarding', { categories, autostart: false });
}

// Sizes the page's viewport to the main window as the core last set it, so
// that a picture shows what the window shows.
export async function asTheWindow(harness: Harness, page: import('@playwright/test').Page) {
  const shell = (await harness.shell()) as {
    windows: { label: string; logical_width: number | null; logical_height: number | null }[];
  };
  const main = shell.windows.find((w) => w.label === 'main');
  if (main?.logical_width && main.logical_height) {
    await page.setViewportSize({ width: main.logical_width, height: main.logical_height });
  }
}
