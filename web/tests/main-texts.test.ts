import { describe, expect, test } from 'vitest';
import type { Phase, SessionView, Snapshot } from '../src/api';
import {
  allowChipText,
  breaksSummary,
  endButtonText,
  lengthOf,
  scheduleSummary,
  sessionClockText,
  startMinuteOf,
  stepCounter,
  stepProgress,
  timeFieldText,
  todayText,
} from '../src/main/texts';

const NOW = 1_000_000;
const clock = (t: number) => `@${t}`;

function snapshot(session: Partial<SessionView> | null, extra: Partial<Snapshot> = {}): Snapshot {
  return {
    session: session && {
      id: 1,
      task: 'Write',
      started_at: NOW - 600,
      ends_at: null,
      locked: false,
      steps: [],
      cycle: null,
      allow_only: null,
      ...session,
    },
    locked: false,
    status: session ? 'on_task' : 'no_session',
    now: NOW,
    today: { focus_secs: 0, drift_secs: 0 },
    extension: { connected: false, browser: null },
    onboarded: true,
    phase: null,
    stop_phrase: null,
    update_ready: null,
    shortcut: '',
    guide: null,
    wrap_secs: null,
    ...extra,
  };
}

const work = (round: number, ends_at: number | null): Phase => ({ kind: 'work', round, ends_at });

describe('the session clock line', () => {
  test.each<[string, Snapshot, string]>([
    ['a timed session', snapshot({ ends_at: NOW + 12 * 60 }), '12 min left'],
    ['part of a minute counts as one', snapshot({ ends_at: NOW + 61 }), '2 min left'],
    ['a time already passed', snapshot({ ends_at: NOW - 30 }), '0 min left'],
    ['an open session', snapshot({}), `Started @${NOW - 600}`],
    [
      'a break',
      snapshot(
        { cycle: { work_mins: 25, break_mins: 5, rounds: 3 } },
        { phase: { kind: 'break', round: 1, ends_at: NOW + 100 } },
      ),
      `Back at @${NOW + 100}`,
    ],
    [
      'a work phase before the last round',
      snapshot(
        { ends_at: NOW + 3600, cycle: { work_mins: 25, break_mins: 5, rounds: 3 } },
        { phase: work(2, NOW + 300) },
      ),
      'Break in 5 min',
    ],
    [
      'the last round goes by the session end',
      snapshot(
        { ends_at: NOW + 1500, cycle: { work_mins: 25, break_mins: 5, rounds: 3 } },
        { phase: work(3, NOW + 1500) },
      ),
      '25 min left',
    ],
    [
      'a cycle without rounds always has a next break',
      snapshot(
        { cycle: { work_mins: 25, break_mins: 5, rounds: null } },
        { phase: work(40, NOW + 60) },
      ),
      'Break in 1 min',
    ],
    [
      'a cycle without rounds or a phase',
      snapshot({ cycle: { work_mins: 25, break_mins: 5, rounds: null } }),
      `Started @${NOW - 600}`,
    ],
  ])('%s', (_, s, text) => {
    expect(sessionClockText(s, clock)).toBe(text);
  });
});

test('the steps: the first one not done, its place, and all done', () => {
  const steps = (...done: boolean[]) => done.map((d, i) => ({ text: `step ${i}`, done: d }));
  expect(stepProgress([])).toEqual({ done: 0, total: 0, allDone: false, next: null });
  const progress = stepProgress(steps(true, false, true, false, false));
  expect(progress.next).toEqual({ index: 1, text: 'step 1' });
  expect(stepCounter(progress)).toBe('3 of 5');
  expect(stepProgress(steps(true, true))).toMatchObject({ allDone: true, next: null });
});

test('the end button names the lock only while the session is locked', () => {
  expect(
    endButtonText(snapshot({ ends_at: NOW + 60, locked: true }, { locked: true }), clock),
  ).toBe(`Locked to @${NOW + 60}`);
  // Past its end the Snapshot no longer calls it locked.
  expect(endButtonText(snapshot({ ends_at: NOW - 60, locked: true }), clock)).toBe('End session');
});

test.each([
  [0, 'Nothing focused yet today'],
  [59, 'Nothing focused yet today'],
  [60, '1m focused today'],
  [3_900, '1h 05m focused today'],
])('today with %d seconds reads %s', (seconds, text) => {
  expect(todayText(snapshot(null, { today: { focus_secs: seconds, drift_secs: 0 } }))).toBe(text);
});

test('the breaks summary leaves out the break after the last round', () => {
  expect(breaksSummary(50, 10, 3)).toBe('About 2h 50m in total, ending after round 3.');
  expect(breaksSummary(25, 5, 2)).toBe('About 55m in total, ending after round 2.');
  expect(breaksSummary(50, 10, 0)).toBe('Repeats until you end the session.');
});

test('an allow chip drops only a final ".exe"', () => {
  expect(allowChipText('slack.exe')).toBe('slack');
  expect(allowChipText('exe')).toBe('exe');
  expect(allowChipText('code.exe.com')).toBe('code.exe.com');
});

describe('the schedule', () => {
  test.each([
    ['09:00', 540],
    ['00:00', 0],
    ['23:59', 1439],
    ['24:30', 1439],
    ['', 540],
    ['9:', 540],
    ['ab:10', 540],
  ])('the time field %j is minute %d', (text, minute) => {
    expect(startMinuteOf(text)).toBe(minute);
  });

  test('the time field and the length read back', () => {
    expect(timeFieldText(540)).toBe('09:00');
    expect(timeFieldText(1439)).toBe('23:59');
    expect(lengthOf('90')).toBe(90);
    expect(lengthOf('0')).toBe(50);
    expect(lengthOf('')).toBe(50);
  });

  test.each<[string, Parameters<typeof scheduleSummary>[0], string]>([
    [
      'off',
      { enabled: false, days: [0], start_minute: 540, length_mins: 50 },
      'Sessions start when you click Start focus.',
    ],
    [
      'no days',
      { enabled: true, days: [], start_minute: 540, length_mins: 50 },
      'Sessions start when you click Start focus.',
    ],
    [
      'weekdays at nine',
      { enabled: true, days: [0, 1, 2, 3, 4], start_minute: 540, length_mins: 50 },
      'Mon, Tue, Wed, Thu, Fri at 9:00 AM, for 50 min.',
    ],
    [
      'midnight',
      { enabled: true, days: [6], start_minute: 5, length_mins: 25 },
      'Sun at 12:05 AM, for 25 min.',
    ],
    [
      'noon',
      { enabled: true, days: [5], start_minute: 720, length_mins: 90 },
      'Sat at 12:00 PM, for 90 min.',
    ],
    [
      'days out of range left out',
      { enabled: true, days: [7, 2, -1], start_minute: 1170, length_mins: 45 },
      'Wed at 7:30 PM, for 45 min.',
    ],
  ])('%s', (_, schedule, text) => {
    expect(scheduleSummary(schedule)).toBe(text);
  });
});
