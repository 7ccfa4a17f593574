// The Schedule panel: the weekly automatic start. It loads the stored
// schedule the first time it opens and saves every change by itself, a
// moment after the last one.
import { commands, errorText, type Schedule } from '../../api';
import { h, setText } from '../dom';
import { fitSoon, lastSettingsView, setLastSettingsView } from '../frame';
import { scheduleControls } from '../schedule';
import { scheduleSummary } from '../texts';
import type { Panel } from './extras';

const SAVE_AFTER_MS = 180;

// `failed` shows a failure in the setup view's error line.
export function schedulePanel(failed: (text: string) => void): Panel {
  const summary = h(
    'p',
    { id: 'schedule-summary', class: 'small muted' },
    'Sessions start when you click Start focus.',
  );
  let loaded = false;
  let saveTimer: ReturnType<typeof setTimeout> | undefined;

  const write = (schedule: Schedule) => {
    if (setText(summary, scheduleSummary(schedule))) fitSoon();
  };

  const save = (schedule: Schedule) => {
    commands.saveSchedule(schedule).then(
      (stored) => {
        const view = lastSettingsView();
        if (view)
          setLastSettingsView({ ...view, settings: { ...view.settings, schedule: stored } });
      },
      (failure: unknown) => failed(errorText(failure)),
    );
  };

  const controls = scheduleControls('schedule', 'Days', () => {
    if (!loaded) return;
    const schedule = controls.read();
    write(schedule);
    clearTimeout(saveTimer);
    saveTimer = setTimeout(() => save(schedule), SAVE_AFTER_MS);
  });

  const load = async () => {
    if (controls.hasDays()) return;
    try {
      const view = await commands.settings();
      controls.fill(view.settings.schedule);
      write(view.settings.schedule);
      loaded = true;
      fitSoon();
    } catch (failure) {
      failed(errorText(failure));
    }
  };

  return {
    name: 'schedule',
    label: 'Schedule',
    element: h('div', {}, controls.toggle.row, controls.days, controls.fields, summary),
    toggled(open) {
      if (open) void load();
    },
  };
}
