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
  // The first round counts nothing; each later one a round's worth.
  await harness.rounds(Math.ceil(secs / ROUND_SECS) + 1);
  await invokeOk(harness, 'end_session', { confirm: null });
  await invokeOk(harness, 'dismiss_wrap');
}
