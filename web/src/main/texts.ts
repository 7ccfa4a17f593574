// The main page's texts and small rules, apart from the DOM so that each can
// be checked on its own.
import {
  formatClock,
  formatDuration,
  type FocusStatus,
  type Schedule,
  type Snapshot,
  type Step,
} from '../api';

export function todayText(snapshot: Snapshot | null): string {
  const seconds = snapshot?.today.focus_secs ?? 0;
  return seconds < 60 ? 'Nothing focused yet today' : `${formatDuration(seconds)} focused today`;
}

// --- Session view ---

export const STATUS_TEXT: Record<Exclude<FocusStatus, 'no_session'>, string> = {
  on_task: 'On task',
  drifting: 'Drifting',
  blocked: 'Blocked during focus',
  away: "Paused while you're away",
  break: 'On a break',
};

export function statusText(status: FocusStatus): string {
  return status === 'no_session' ? '' : STATUS_TEXT[status];
}

// "12 min": whole minutes to `at`, rounded up, never below zero.
export function minutesLeft(at: number, now: number): string {
  return `${Math.max(0, Math.ceil((at - now) / 60))} min`;
}

// The clock line under the task, from the Snapshot's own time, so that it
// moves only when a new Snapshot arrives.
export function sessionClockText(
  snapshot: Snapshot,
  clock: (unixSeconds: number) => string = formatClock,
): string {
  const { now, phase, session } = snapshot;
  if (!session) return '';
  if (phase?.kind === 'break' && phase.ends_at !== null) return `Back at ${clock(phase.ends_at)}`;
  const rounds = session.cycle?.rounds ?? null;
  const lastRound = phase !== null && rounds !== null && phase.round >= rounds;
  if (phase?.kind === 'work' && phase.ends_at !== null && !lastRound) {
    return `Break in ${minutesLeft(phase.ends_at, now)}`;
  }
  if (session.ends_at !== null) return `${minutesLeft(session.ends_at, now)} left`;
  return `Started ${clock(session.started_at)}`;
}

export interface StepProgress {
  done: number;
  total: number;
  allDone: boolean;
  // The first step not done, or none.
  next: { index: number; text: string } | null;
}

export function stepProgress(steps: readonly Step[]): StepProgress {
  const done = steps.filter((step) => step.done).length;
  const index = steps.findIndex((step) => !step.done);
  return {
    done,
    total: steps.length,
    allDone: steps.length > 0 && done === steps.length,
    next: index < 0 ? null : { index, text: steps[index].text },
  };
}

export function stepCounter(progress: StepProgress): string {
  return `${progress.done + 1} of ${progress.total}`;
}

export function endButtonText(
  snapshot: Snapshot,
  clock: (unixSeconds: number) => string = formatClock,
): string {
  const endsAt = snapshot.session?.ends_at ?? null;
  return snapshot.locked && endsAt !== null ? `Locked to ${clock(endsAt)}` : 'End session';
}

// --- Setup view ---

export function breaksSummary(workMins: number, breakMins: number, rounds: number): string {
  if (rounds === 0) return 'Repeats until you end the session.';
  const total = (rounds * (workMins + breakMins) - breakMins) * 60;
  return `About ${formatDuration(total)} in total, ending after round ${rounds}.`;
}

// An allow entry as its chip shows it: without a final ".exe".
export function allowChipText(entry: string): string {
  return entry.endsWith('.exe') ? entry.slice(0, -4) : entry;
}

export const DAY_NAMES = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'] as const;

const DEFAULT_START_MINUTE = 540;
const DEFAULT_LENGTH_MINS = 50;

// "09:00" for the time field.
export function timeFieldText(startMinute: number): string {
  const hours = Math.floor(startMinute / 60);
  const minutes = startMinute % 60;
  return `${String(hours).padStart(2, '0')}:${String(minutes).padStart(2, '0')}`;
}

// The time field's text as a minute of the day, 0 to 1439; 9:00 when either
// part is not a number.
export function startMinuteOf(text: string): number {
  const [hoursText = '', minutesText = ''] = text.split(':');
  const hours = parseWhole(hoursText);
  const minutes = parseWhole(minutesText);
  if (hours === null || minutes === null) return DEFAULT_START_MINUTE;
  return Math.min(1439, Math.max(0, hours * 60 + minutes));
}

export function lengthOf(value: string): number {
  const length = parseWhole(value);
  return length === null || length === 0 ? DEFAULT_LENGTH_MINS : length;
}

function parseWhole(text: string): number | null {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return null;
  return Number(trimmed);
}

export function scheduleSummary(schedule: Schedule): string {
  if (!schedule.enabled || schedule.days.length === 0) {
    return 'Sessions start when you click Start focus.';
  }
  const days = schedule.days
    .filter((day) => Number.isInteger(day) && day >= 0 && day <= 6)
    .map((day) => DAY_NAMES[day])
    .join(', ');
  const hours = Math.floor(schedule.start_minute / 60);
  const minutes = schedule.start_minute % 60;
  const time = `${hours % 12 === 0 ? 12 : hours % 12}:${String(minutes).padStart(2, '0')} ${hours < 12 ? 'AM' : 'PM'}`;
  return `${days} at ${time}, for ${schedule.length_mins} min.`;
}
