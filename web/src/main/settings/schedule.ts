// The settings view's schedule section: the same controls as the setup
// view's schedule panel, saved only with "Save settings".
import type { Schedule } from '../../api';
import { h } from '../dom';
import { scheduleControls } from '../schedule';

// Changes here save nothing by themselves.
const controls = scheduleControls('settings-schedule', 'Scheduled days', () => undefined);

export const scheduleSection = h(
  'section',
  { class: 'settings-section', 'aria-labelledby': 'settings-schedule-title' },
  h('h3', { id: 'settings-schedule-title', class: 'section-title' }, 'Schedule'),
  h(
    'p',
    { class: 'small muted' },
    'Off by default. A session can still start whenever you click Start focus.',
  ),
  controls.toggle.row,
  controls.days,
  controls.fields,
);

export function fillSchedule(schedule: Schedule): void {
  controls.fill(schedule);
}

// The schedule as the controls now stand, by the setup panel's rule; none
// before the controls were ever filled.
export function readSchedule(): Schedule | null {
  return controls.hasDays() ? controls.read() : null;
}
