// The progress view: today against the daily goal, the streaks, the last
// seven days as bars, and the goal itself. Its figures change when it opens
// and after a goal change, never because a state record arrives.
import { commands, errorText, formatDuration, type Stats } from '../api';
import { selectMinutes } from './controls';
import { dragRegion, h } from './dom';
import {
  closeView,
  fitSoon,
  lastSettingsView,
  registerView,
  setLastSettingsView,
  showToast,
} from './frame';
import {
  barHeight,
  chartDescription,
  chartScale,
  dayLabel,
  goalLineBottom,
  goalPercent,
  leadSentence,
  todayLine,
} from './progress-figures';
import './progress.css';

const GOALS: readonly (readonly [string, number])[] = [
  ['30 min', 30],
  ['1 hour', 60],
  ['1.5 hours', 90],
  ['2 hours', 120],
  ['3 hours', 180],
  ['4 hours', 240],
  ['6 hours', 360],
];

const done = h(
  'button',
  { id: 'progress-done', type: 'button', class: 'quiet small-button' },
  'Done',
);
const lead = dragRegion(h('p', { id: 'progress-lead', class: 'view-lead' }));
const goalFill = h('div', { id: 'progress-goal-fill', class: 'goal-fill' });
const today = h('p', { id: 'progress-today', class: 'small muted' });
const description = h('span', { id: 'progress-chart-description', hidden: true });
const goalLine = h('div', { class: 'goal-line', 'aria-hidden': 'true' });
const columns = h('div', { class: 'chart-columns' });
const chart = h(
  'div',
  {
    id: 'progress-chart',
    class: 'chart',
    role: 'img',
    'aria-label': 'Focus over the last seven days',
    'aria-describedby': description.id,
  },
  goalLine,
  columns,
  description,
);

function figure(id: string, caption: string, initial: string): HTMLElement {
  const number = h('span', { id, class: 'figure-number' }, initial);
  return h('div', { class: 'figure' }, number, h('span', { class: 'small muted' }, caption));
}
const figures = h(
  'div',
  { class: 'figures' },
  figure('progress-streak', 'day streak', '0'),
  figure('progress-best', 'best streak', '0'),
  figure('progress-week', 'this week', '0m'),
);

const goalSelect = h('select', { id: 'progress-goal', class: 'goal-select' });
for (const [text, value] of GOALS) goalSelect.append(h('option', { value }, text));

const element = h(
  'section',
  { id: 'view-progress', class: 'view progress', 'aria-labelledby': 'progress-title' },
  dragRegion(
    h(
      'div',
      { class: 'top-line' },
      dragRegion(h('h2', { id: 'progress-title', class: 'view-title' }, 'Progress')),
      done,
    ),
  ),
  lead,
  h('div', { class: 'goal-track' }, goalFill),
  today,
  chart,
  figures,
  h(
    'label',
    { class: 'goal-row', for: goalSelect.id },
    h('span', { class: 'small muted' }, 'Daily goal'),
    goalSelect,
  ),
);

function setFigure(id: string, text: string): void {
  const number = element.querySelector<HTMLElement>(`#${id}`);
  if (number) number.textContent = text;
}

// One column per day, kept from one rendering to the next so that the bars'
// heights move rather than jump.
function ensureColumns(count: number): HTMLElement[] {
  while (columns.children.length > count) columns.lastElementChild!.remove();
  while (columns.children.length < count) {
    columns.append(
      h(
        'div',
        { class: 'chart-column' },
        h('div', { class: 'bar' }),
        h('span', { class: 'day small muted' }),
      ),
    );
  }
  return [...columns.children] as HTMLElement[];
}

function render(stats: Stats): void {
  lead.textContent = leadSentence(stats);
  goalFill.style.width = `${goalPercent(stats)}%`;
  today.textContent = todayLine(stats);
  setFigure('progress-streak', String(stats.streak));
  setFigure('progress-best', String(stats.best_streak));
  setFigure('progress-week', formatDuration(stats.week_secs));

  const scale = chartScale(stats);
  goalLine.style.bottom = `${goalLineBottom(stats)}px`;
  description.textContent = chartDescription(stats);
  const count = stats.week.length;
  ensureColumns(count).forEach((cell, i) => {
    const row = stats.week[i];
    const bar = cell.querySelector<HTMLElement>('.bar')!;
    const height = barHeight(row.focus_secs, scale);
    bar.style.height = `${height}px`;
    bar.title = formatDuration(row.focus_secs);
    bar.toggleAttribute('data-met', row.met);
    bar.toggleAttribute('data-today', i === count - 1);
    bar.toggleAttribute('data-empty', height === 0);
    cell.querySelector('.day')!.textContent = dayLabel(row, i, count);
  });
  fitSoon();
}

async function open(show: () => boolean): Promise<void> {
  try {
    const [stats, view] = await Promise.all([commands.stats(), commands.settings()]);
    setLastSettingsView(view);
    selectMinutes(goalSelect, view.settings.daily_goal_mins);
    render(stats);
  } catch (failure) {
    showToast(errorText(failure));
  }
  show();
}

async function changeGoal(): Promise<void> {
  const view = lastSettingsView();
  if (!view) return;
  const settings = { ...view.settings, daily_goal_mins: Number(goalSelect.value) };
  try {
    await commands.saveSettings(settings, null);
  } catch (failure) {
    // Nothing changed: the select goes back to the stored goal.
    selectMinutes(goalSelect, view.settings.daily_goal_mins);
    showToast(errorText(failure));
    return;
  }
  const current = lastSettingsView();
  setLastSettingsView({ ...(current ?? view), settings });
  try {
    render(await commands.stats());
  } catch (failure) {
    showToast(errorText(failure));
  }
}

done.addEventListener('click', closeView);
goalSelect.addEventListener('change', () => void changeGoal());

registerView('progress', { element, open });
