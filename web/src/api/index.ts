// The module every page shares: calls to the core and its events, the records
// they carry, the duration and clock texts, and the typed-sentence rules.
// The shell gives every page the same frozen `window.__HARNWICK__`; nothing
// here knows which shell it is.
import './api.css';

export interface ShellEvent<T = unknown> {
  payload: T;
}

export interface ShellBridge {
  // Resolves with the command's reply, rejects with its error value.
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent) => void): unknown;
}

declare global {
  interface Window {
    readonly __HARNWICK__: ShellBridge;
  }
}

// The error by which ending a session or saving settings asks for the typed
// stop phrase.
export const CONFIRM = 'CONFIRM';

export const PASTE_REFUSED = 'Type it out. Pasting is off here.';

// --- Records, in the JSON forms the core writes and reads ---

export interface Step {
  text: string;
  done: boolean;
}

export interface Cycle {
  work_mins: number;
  break_mins: number;
  rounds: number | null;
}

export interface AllowList {
  apps: string[];
  sites: string[];
}

export interface SessionView {
  id: number;
  task: string;
  started_at: number;
  ends_at: number | null;
  locked: boolean;
  steps: Step[];
  cycle: Cycle | null;
  allow_only: AllowList | null;
}

export interface Phase {
  kind: 'work' | 'break';
  round: number;
  ends_at: number | null;
}

export type Guide = 'task' | 'nudge' | 'break';

export type FocusStatus = 'no_session' | 'on_task' | 'drifting' | 'blocked' | 'away' | 'break';

export interface Snapshot {
  session: SessionView | null;
  locked: boolean;
  status: FocusStatus;
  now: number;
  today: { focus_secs: number; drift_secs: number };
  extension: { connected: boolean; browser: string | null };
  onboarded: boolean;
  phase: Phase | null;
  stop_phrase: string | null;
  update_ready: string | null;
  shortcut: string;
  guide: Guide | null;
  wrap_secs: number | null;
}

export interface WeekRow {
  day: string;
  label: string;
  focus_secs: number;
  met: boolean;
}

export interface Stats {
  week: WeekRow[];
  week_secs: number;
  goal_secs: number;
  today_secs: number;
  goal_met_today: boolean;
  streak: number;
  best_streak: number;
}

export interface TaskBox {
  last_task: string | null;
  recent_tasks: string[];
  recent_apps: string[];
}

export interface Schedule {
  enabled: boolean;
  days: number[];
  start_minute: number;
  length_mins: number;
}

export interface Settings {
  blocks: { categories: string[]; custom: string[] };
  blocked_app_action: 'minimize' | 'close';
  nudge_after_secs: number;
  idle_after_secs: number;
  count_media_active: boolean;
  onboarded: boolean;
  daily_goal_mins: number;
  shortcut: string;
  guide: Guide | null;
  schedule: Schedule;
}

export interface SettingsView {
  settings: Settings;
  categories: { id: string; label: string }[];
  locked: boolean;
}

export interface Pairing {
  code: string;
  port: number | null;
}

export interface SessionOptions {
  steps: string[];
  cycle: Cycle | null;
  allow_only: string[];
}

export type BannerKind = 'drift' | 'break_start' | 'break_end' | 'guide_nudge' | 'guide_break';

export interface NudgeShow {
  banner: { kind: BannerKind; until?: number };
  task: string | null;
  step: string | null;
}

export interface BlockShow {
  label: string;
  task: string | null;
}

// --- Calls and events ---

// Sends `command` with its argument object. A page opened without its shell
// gets a failure like any other, not an exception.
export function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return window.__HARNWICK__.invoke(command, args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

export function listen<T>(event: string, handler: (event: ShellEvent<T>) => void): void {
  window.__HARNWICK__.listen(event, handler as (event: ShellEvent) => void);
}

// A failure as the pages show it: the core's error text unchanged.
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

// Every command the pages send. Optional arguments are always sent, as null
// when the caller gives none, so the core never tells an absent member from
// a null one.
export const commands = {
  snapshot: () => invoke<Snapshot>('get_snapshot'),
  start: (task: string, minutes: number | null, locked: boolean, options?: SessionOptions | null) =>
    invoke<Snapshot>('start_session', {
      task,
      minutes: minutes ?? null,
      locked,
      options: options ?? null,
    }),
  end: (confirm?: string | null) => invoke<Snapshot>('end_session', { confirm: confirm ?? null }),
  toggleStep: (index: number) => invoke<Snapshot>('toggle_step', { index }),
  stats: () => invoke<Stats>('get_stats'),
  taskBox: () => invoke<TaskBox>('get_task_box'),
  setShortcut: (shortcut: string) => invoke<string>('set_shortcut', { shortcut }),
  installUpdate: () => invoke<null>('install_update'),
  settings: () => invoke<SettingsView>('get_settings'),
  saveSettings: (settings: Settings, confirm?: string | null) =>
    invoke<null>('save_settings', { settings, confirm: confirm ?? null }),
  nudgeBack: () => invoke<null>('nudge_back'),
  nudgeForTask: () => invoke<null>('nudge_for_task'),
  blockBack: () => invoke<null>('block_back'),
  guideAdvance: () => invoke<null>('guide_advance'),
  dismissWrap: () => invoke<Snapshot>('dismiss_wrap'),
  saveSchedule: (schedule: Schedule) => invoke<Schedule>('save_schedule', { schedule }),
  pairing: () => invoke<Pairing>('get_pairing'),
  getAutostart: () => invoke<boolean>('get_autostart'),
  setAutostart: (enabled: boolean) => invoke<boolean>('set_autostart', { enabled }),
  finishOnboarding: (categories: string[], autostart: boolean) =>
    invoke<Snapshot>('finish_onboarding', { categories, autostart }),
  resize: (width: number, height: number) => invoke<null>('resize_main', { width, height }),
  hide: () => invoke<null>('hide_main'),
  quit: () => invoke<null>('quit_app'),
};

// --- Texts ---

// "25m" below an hour, "1h 05m" from an hour on.
export function formatDuration(seconds: number): string {
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes}m`;
  return `${Math.floor(minutes / 60)}h ${String(minutes % 60).padStart(2, '0')}m`;
}

// The local time of day of a Unix time, in the user's locale ("9:05 AM").
export function formatClock(unixSeconds: number, locales?: string | string[]): string {
  return new Date(unixSeconds * 1000).toLocaleTimeString(locales, {
    hour: 'numeric',
    minute: '2-digit',
  });
}

function normalizePhrase(text: string): string {
  return text
    .replace(/[\u2018\u2019`]/g, "'")
    .trim()
    .split(/\s+/)
    .join(' ')
    .replace(/\.+$/, '')
    .toLowerCase();
}

// Whether the typed text is the sentence, forgiving apostrophe forms, case,
// blanks and the full stops at the end. The core checks again on sending;
// this only decides whether the confirming button is enabled.
export function phrasesMatch(typed: string, sentence: string): boolean {
  return normalizePhrase(typed) === normalizePhrase(sentence);
}

// Input that would put text in the field other than by typing it.
const NOT_TYPED = new Set([
  'insertFromPaste',
  'insertFromPasteAsQuotation',
  'insertFromDrop',
  'insertReplacementText',
  'insertFromYank',
]);

// Makes `field` take only typed text: pasting and dropping are refused with a
// message, other inserted text (autocorrection and the like) is cancelled
// quietly, and nothing offers to complete or correct the sentence.
export function guardTypedField(
  field: HTMLInputElement | HTMLTextAreaElement,
  showError: (text: string) => void,
): void {
  field.autocomplete = 'off';
  field.spellcheck = false;
  field.setAttribute('autocorrect', 'off');
  field.setAttribute('autocapitalize', 'off');
  for (const type of ['paste', 'drop'] as const) {
    field.addEventListener(type, (event) => {
      event.preventDefault();
      showError(PASTE_REFUSED);
    });
  }
  field.addEventListener('beforeinput', (event) => {
    if (NOT_TYPED.has((event as InputEvent).inputType)) event.preventDefault();
  });
}

// Shows the sentence to type where it cannot be selected, so it cannot be
// copied into the field either.
export function showSentence(element: HTMLElement, sentence: string): void {
  element.textContent = sentence;
  element.classList.add('unselectable');
  for (const type of ['selectstart', 'copy', 'dragstart'] as const) {
    element.addEventListener(type, (event) => event.preventDefault());
  }
}
