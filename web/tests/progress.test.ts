import { describe, expect, test } from 'vitest';
import type { Stats } from '../src/api';
import {
  barHeight,
  chartDescription,
  chartScale,
  goalLineBottom,
  goalPercent,
  leadSentence,
} from '../src/main/progress-figures';

const LABELS = ['Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun', 'Mon'];

function stats(over: Partial<Stats> & { days?: number[] } = {}): Stats {
  const goal_secs = over.goal_secs ?? 3600;
  const days = over.days ?? [0, 0, 0, 0, 0, 0, 0];
  const week = days.map((focus_secs, i) => ({
    day: `2026-03-${String(3 + i).padStart(2, '0')}`,
    label: LABELS[i],
    focus_secs,
    met: focus_secs >= goal_secs,
  }));
  const today_secs = over.today_secs ?? days[6];
  return {
    week,
    week_secs: days.reduce((a, b) => a + b, 0),
    goal_secs,
    today_secs,
    goal_met_today: today_secs >= goal_secs,
    streak: 0,
    best_streak: 0,
    ...over,
  };
}

describe('leadSentence', () => {
  test.each([
    ['met, streak 1', { today_secs: 3600, streak: 1 }, 'Goal met for today.'],
    ['met, streak 2', { today_secs: 3600, streak: 2 }, "Goal met. That's 2 days in a row."],
    ['under a minute, no streak', { today_secs: 59 }, "A fresh day. Start whenever you're ready."],
    ['no time, streak 3', { today_secs: 0, streak: 3 }, 'Keep your 3-day streak going today.'],
    ['a minute in', { today_secs: 60 }, "59m to go today. You're on your way."],
    ['hours', { goal_secs: 9000, today_secs: 1200 }, "2h 10m to go today. You're on your way."],
  ])('%s', (_, over, sentence) => {
    expect(leadSentence(stats(over))).toBe(sentence);
  });
});

describe('the chart', () => {
  test('a week under 1.25 goals puts the goal line at 80% of the bars', () => {
    const s = stats({ days: [0, 1, 3600, 4000, 0, 200, 900] });
    expect(chartScale(s)).toBe(4500);
    expect(goalLineBottom(s)).toBeCloseTo(22 + 0.8 * 104);
  });

  test('a best day above that sets the scale', () => {
    const s = stats({ goal_secs: 4500, days: [9000, 0, 0, 0, 0, 0, 0] });
    expect(chartScale(s)).toBe(9000);
    expect(barHeight(9000, 9000)).toBe(104);
    expect(goalLineBottom(s)).toBeCloseTo(22 + 52);
  });

  test('one second still shows a bar, none shows none', () => {
    expect(barHeight(1, 4500)).toBe(3);
    expect(barHeight(0, 4500)).toBe(0);
  });

  test('the goal bar stops at full and the description names every day', () => {
    expect(goalPercent(stats({ today_secs: 7200 }))).toBe(100);
    expect(goalPercent(stats({ today_secs: 900 }))).toBe(25);
    expect(chartDescription(stats({ days: [0, 60, 0, 3600, 0, 0, 90] }))).toBe(
      'Tue 0m, Wed 1m, Thu 0m, Fri 1h 00m, Sat 0m, Sun 0m, Mon 1m',
    );
  });
});
