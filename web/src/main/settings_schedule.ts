// The settings view's schedule section: the same controls as the setup
// view's schedule panel, saved only with "Save settings".
import type { Schedule } from '../api';
import {
  captioned,
  chip,
  chipRow,
  isChecked,
  select,
  selectMinutes,
  setChecked,
  toggle,
} from './controls';
import { h } from './dom';
import { DAY_NAMES, lengthOf, startMinuteOf, timeFieldText } from './texts';

const enabled = toggle('Start a session on these days', { id: 'settings-schedule-on' });
const days = chipRow('Scheduled days', { id: 'settings-days' });
const starts = h('input', { id: 'settings-starts', type: 'time', value: '09:00' });
const length = select(
  'settings-length',
  [
    ['25 min', 25],
    ['50 min', 50],
    ['90 min', 90],
  ],
  50,
);

export const scheduleSection = h(
  'section',
  { class: 'settings-section', 'aria-labelledby': 'settings-schedule-title' },
  h('h3', { id: 'settings-schedule-title', class: 'section-title' }, 'Schedule'),
  h(
    'p',
    { class: 'small muted' },
    'Off by default. A session can still start whenever you click Start focus.',
  ),
  enabled.row,
  days,
  h('div', { class: 'field-pair' }, captioned('Starts', starts), captioned('Length', length)),
);

days.addEventListener('click', (event) => {
  const target = (event.target as HTMLElement).closest<HTMLButtonElement>('.chip');
  if (target) setChecked(target, !isChecked(target));
});

export function fillSchedule(schedule: Schedule): void {
  enabled.input.checked = schedule.enabled;
  starts.value = timeFieldText(schedule.start_minute);
  selectMinutes(length, schedule.length_mins);
  days.replaceChildren(
    ...DAY_NAMES.map((name, value) =>
      chip(name, {
        role: 'checkbox',
        value: String(value),
        checked: schedule.days.includes(value),
      }),
    ),
  );
}

// The schedule as the controls now stand, by the setup panel's rule; none
// before the controls were ever filled.
export function readSchedule(): Schedule | null {
  const chips = [...days.querySelectorAll<HTMLElement>('.chip')];
  if (chips.length === 0) return null;
  return {
    enabled: enabled.input.checked,
    days: chips.filter(isChecked).map((element) => Number(element.dataset['value'])),
    start_minute: startMinuteOf(starts.value),
    length_mins: lengthOf(length.value),
  };
}
