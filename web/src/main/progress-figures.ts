// The progress view's figures from the core's statistics: the sentence at the
// top, the goal bar, and the chart's geometry. Pure, so the rules read alone.
import { formatDuration, type Stats, type WeekRow } from '../api';

// The bars' own height inside the chart; the labels take the room below.
export const BARS_PX = 104;
export const LABELS_PX = 22;
export const MIN_BAR_PX = 3;

export function leadSentence(stats: Stats): string {
  const { streak } = stats;
  if (stats.goal_met_today) {
    return streak > 1 ? `Goal met. That's ${streak} days in a row.` : 'Goal met for today.';
  }
  if (stats.today_secs < 60) {
    return streak > 0
      ? `Keep your ${streak}-day streak going today.`
      : "A fresh day. Start whenever you're ready.";
  }
  const left = Math.max(0, stats.goal_secs - stats.today_secs);
  return `${formatDuration(left)} to go today. You're on your way.`;
}

// How far today's bar is filled, in percent.
export function goalPercent(stats: Stats): number {
  return Math.min(100, (stats.today_secs / stats.goal_secs) * 100);
}

export function todayLine(stats: Stats): string {
  return `${formatDuration(stats.today_secs)} of ${formatDuration(stats.goal_secs)} today`;
}

// The seconds a full-height bar stands for: room above the goal, or the
// week's best day when it is higher.
export function chartScale(stats: Stats): number {
  return Math.max(stats.goal_secs * 1.25, ...stats.week.map((row) => row.focus_secs));
}

export function barHeight(focusSecs: number, scale: number): number {
  if (focusSecs === 0) return 0;
  return Math.max(MIN_BAR_PX, (focusSecs / scale) * BARS_PX);
}

// The goal line's distance from the chart's bottom, in pixels.
export function goalLineBottom(stats: Stats): number {
  return LABELS_PX + (stats.goal_secs / chartScale(stats)) * BARS_PX;
}

export function dayLabel(row: WeekRow, index: number, count: number): string {
  return index === count - 1 ? 'Today' : row.label;
}

export function chartDescription(stats: Stats): string {
  return stats.week.map((row) => `${row.label} ${formatDuration(row.focus_secs)}`).join(', ');
}
