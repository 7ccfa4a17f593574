// The commands the pages send to the core, and the error value that asks for
// the typed stop phrase.
import { invoke } from './bridge';
import type {
  Pairing,
  Schedule,
  SessionOptions,
  Settings,
  SettingsView,
  Snapshot,
  Stats,
  TaskBox,
} from './records';

// The error by which ending a session or saving settings asks for the typed
// stop phrase.
export const CONFIRM = 'CONFIRM';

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
