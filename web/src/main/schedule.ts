// The weekly schedule's controls, as the setup view's schedule panel and the
// settings view both show them: the switch, the day chips, the start time and
// the length, filled from a `Schedule` and read back into one.
import type { Schedule } from '../api';
import { h } from './dom';
import {
  captioned,
  chip,
  chipRow,
  isChecked,
  select,
  selectMinutes,
  setChecked,
  toggle,
  type Toggle,
} from './controls';
import { DAY_NAMES, lengthOf, startMinuteOf, timeFieldText } from './texts';

export const LENGTH_OPTIONS = [
  ['25 min', 25],
  ['50 min', 50],
  ['90 min', 90],
] as const;

export interface ScheduleControls {
  readonly toggle: Toggle;
  // The day chips' row; empty until the first `fill`.
  readonly days: HTMLDivElement;
  readonly time: HTMLInputElement;
  readonly length: HTMLSelectElement;
  // "Starts" and "Length", captioned, side by side.
  readonly fields: HTMLDivElement;
  // Fills every control from `schedule`, making the day chips the first time.
  fill(schedule: Schedule): void;
  hasDays(): boolean;
  // The schedule the controls show.
  read(): Schedule;
}

// `prefix` makes the element ids ("setup-schedule-time"); `onChange` runs
// after every change the user makes.
export function scheduleControls(
  prefix: string,
  daysLabel: string,
  onChange: () => void,
): ScheduleControls {
  const on = toggle('Start a session on these days', { id: `${prefix}-on` });
  const days = chipRow(daysLabel, { id: `${prefix}-days` });
  const time = h('input', { id: `${prefix}-time`, type: 'time', value: '09:00' });
  const length = select(`${prefix}-length`, LENGTH_OPTIONS, 50);
  const fields = h(
    'div',
    { class: 'field-pair' },
    captioned('Starts', time),
    captioned('Length', length),
  );

  on.input.addEventListener('change', onChange);
  // Every edit of the time, not only the one the field commits when it loses
  // the focus: what the controls read follows what the field shows.
  time.addEventListener('input', onChange);
  length.addEventListener('change', onChange);
  days.addEventListener('click', (event) => {
    const day = (event.target as HTMLElement).closest<HTMLElement>('.chip');
    if (!day) return;
    setChecked(day, !isChecked(day));
    onChange();
  });

  const dayChips = () => [...days.querySelectorAll<HTMLElement>('.chip')];

  return {
    toggle: on,
    days,
    time,
    length,
    fields,
    fill(schedule) {
      on.input.checked = schedule.enabled;
      time.value = timeFieldText(schedule.start_minute);
      selectMinutes(length, schedule.length_mins);
      if (dayChips().length === 0) {
        DAY_NAMES.forEach((name, value) =>
          days.append(
            chip(name, { role: 'checkbox', value: String(value), id: `${prefix}-day-${value}` }),
          ),
        );
      }
      for (const day of dayChips()) {
        setChecked(day, schedule.days.includes(Number(day.dataset['value'])));
      }
    },
    hasDays: () => dayChips().length > 0,
    read: () => ({
      enabled: on.input.checked,
      days: dayChips()
        .filter(isChecked)
        .map((day) => Number(day.dataset['value'])),
      start_minute: startMinuteOf(time.value),
      length_mins: lengthOf(length.value),
    }),
  };
}
