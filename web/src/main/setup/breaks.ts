// The Breaks panel: work and break lengths and the number of rounds, with a
// line saying how long the whole cycle runs.
import type { Cycle } from '../../api';
import { h, setText } from '../dom';
import { captioned, select } from '../controls';
import { fitSoon } from '../frame';
import { breaksSummary } from '../texts';
import type { Panel } from './extras';

const work = select(
  'breaks-work',
  [
    ['25 min', 25],
    ['45 min', 45],
    ['50 min', 50],
    ['90 min', 90],
  ],
  50,
);
const pause = select(
  'breaks-break',
  [
    ['5 min', 5],
    ['10 min', 10],
    ['15 min', 15],
    ['20 min', 20],
  ],
  10,
);
const rounds = select(
  'breaks-rounds',
  [
    ['2', 2],
    ['3', 3],
    ['4', 4],
    ['6', 6],
    ['Until I stop', 0],
  ],
  3,
);
const summary = h('p', { id: 'breaks-summary', class: 'small muted' });

const element = h(
  'div',
  {},
  h(
    'div',
    { class: 'field-row' },
    captioned('Work', work),
    captioned('Break', pause),
    captioned('Rounds', rounds),
  ),
  summary,
);

function writeSummary(): void {
  const text = breaksSummary(Number(work.value), Number(pause.value), Number(rounds.value));
  if (setText(summary, text)) fitSoon();
}
writeSummary();

// `changed` runs after the panel opens or closes and after every choice:
// whether the session will have an end depends on it.
export function breaksPanel(changed: () => void): Panel & {
  roundsChosen(): number;
  cycle(): Cycle;
} {
  for (const control of [work, pause, rounds]) {
    control.addEventListener('change', () => {
      writeSummary();
      changed();
    });
  }
  return {
    name: 'breaks',
    label: 'Breaks',
    element,
    toggled() {
      writeSummary();
      changed();
    },
    roundsChosen: () => Number(rounds.value),
    cycle: () => ({
      work_mins: Number(work.value),
      break_mins: Number(pause.value),
      rounds: Number(rounds.value) === 0 ? null : Number(rounds.value),
    }),
  };
}
