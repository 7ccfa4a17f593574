// The records the pages receive and send, in the JSON forms the core writes
// and reads.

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
