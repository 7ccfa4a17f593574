// The setup view: where the user names a task and starts a session, with a
// length, optional steps, breaks, an allow list and the weekly schedule, the
// lock, the update notice and the footer with today's focus.
import { commands, errorText, type Snapshot } from '../../api';
import { dragRegion, h, setShown } from '../dom';
import {
  chip,
  chipRow,
  radioKeys,
  setChecked,
  setToggleDisabled,
  syncRadioTabStops,
  toggle,
} from '../controls';
import {
  applySnapshot,
  clearMessage,
  fitSoon,
  lastSnapshot,
  messageLine,
  openView,
  registerView,
  reveal,
  showMessage,
  showToast,
  showToday,
} from '../frame';
import { allowPanel } from './allow';
import { breaksPanel } from './breaks';
import { extras } from './extras';
import { schedulePanel } from './schedule-panel';
import { stepsPanel } from './steps';
import './setup.css';

const LENGTHS = [
  ['25 min', 25],
  ['50 min', 50],
  ['90 min', 90],
  ['No timer', 0],
] as const;

// --- Elements ---

// The prompt names the task field by reference, not as a <label>: the shell
// takes a label for a control and would not move the window from it.
const prompt = dragRegion(
  h('p', { id: 'setup-prompt', class: 'prompt' }, 'What are you working on?'),
);
const hide = h(
  'button',
  {
    id: 'setup-hide',
    type: 'button',
    class: 'quiet close',
    'aria-label': 'Hide Harnwick',
    title: 'Hide',
  },
  '✕',
);
const coach = h(
  'p',
  { id: 'setup-coach', class: 'coach', hidden: true },
  "Name what you're working on. Next you'll see a nudge, then a break.",
);
const taskField = h('textarea', {
  id: 'task-field',
  class: 'task-field',
  rows: 2,
  maxlength: 140,
  placeholder: 'Write the pitch deck',
  'aria-labelledby': 'setup-prompt',
});
const recent = chipRow('Recent tasks', { id: 'recent-tasks', class: 'chips recent', hidden: true });
const lengths = chipRow('Session length', { id: 'session-length' });
for (const [text, value] of LENGTHS) {
  lengths.append(
    chip(text, {
      role: 'radio',
      value: String(value),
      checked: value === 25,
      id: `length-${value}`,
    }),
  );
}
syncRadioTabStops(lengths);
const lock = toggle('Lock blocks until the timer ends', { id: 'setup-lock' });
const start = h('button', { id: 'start-focus', type: 'button', class: 'primary' }, 'Start focus');
const error = messageLine('setup-error', 'alert');
const restart = h(
  'button',
  { id: 'setup-restart', type: 'button', class: 'soft small-button' },
  'Restart',
);
const update = h(
  'div',
  { id: 'setup-update', class: 'update-line', hidden: true },
  h('span', {}, 'Update ready. Restart to apply.'),
  restart,
);
const today = dragRegion(
  h('p', { id: 'setup-today', class: 'small muted footer-text' }, 'Nothing focused yet today'),
);
const progressButton = h(
  'button',
  { id: 'open-progress', type: 'button', class: 'quiet small-button' },
  'Progress',
);
const settingsButton = h(
  'button',
  { id: 'setup-settings', type: 'button', class: 'quiet small-button' },
  'Settings',
);

// --- Panels and the lock ---

let selectedLength = 25;

const breaks = breaksPanel(() => {
  setShown(lengths, !extraPanels.isOpen('breaks'));
  evaluateLock();
});
const schedule = schedulePanel((text) => showMessage(error, text, false));
const extraPanels = extras([stepsPanel, breaks, allowPanel, schedule]);

// The lock needs an end: rounds of breaks, or a length when there are none.
function evaluateLock(): void {
  const hasEnd = extraPanels.isOpen('breaks') ? breaks.roundsChosen() !== 0 : selectedLength !== 0;
  setToggleDisabled(lock, !hasEnd);
  if (!hasEnd) lock.input.checked = false;
}

function chooseLength(chosen: HTMLButtonElement): void {
  for (const each of lengths.querySelectorAll<HTMLElement>('.chip')) {
    setChecked(each, each === chosen);
  }
  syncRadioTabStops(lengths);
  selectedLength = Number(chosen.dataset['value']);
  evaluateLock();
}

lengths.addEventListener('click', (event) => {
  const chosen = (event.target as HTMLElement).closest<HTMLButtonElement>('.chip');
  if (chosen) chooseLength(chosen);
});
radioKeys(lengths, chooseLength);

const element = dragRegion(
  h(
    'section',
    { id: 'view-setup', class: 'view setup scroller', 'aria-labelledby': 'setup-prompt' },
    dragRegion(h('div', { class: 'top-line' }, prompt, hide)),
    coach,
    h('div', { class: 'task' }, taskField, recent),
    lengths,
    extraPanels.row,
    stepsPanel.element,
    breaks.element,
    allowPanel.element,
    schedule.element,
    lock.row,
    h('div', { class: 'actions' }, start, error),
    update,
    dragRegion(h('footer', { class: 'footer' }, today, progressButton, settingsButton)),
  ),
);

// --- The task field and the recent tasks ---

// A task longer than the two rows grows the field by its lines: scrolled
// inside two rows, it would show a line cut in half at the top. A hidden
// field has no size; it is fitted again when the view shows.
function fitTaskField(): void {
  if (taskField.offsetParent === null) return;
  const before = taskField.offsetHeight;
  taskField.style.height = '';
  const border = taskField.offsetHeight - taskField.clientHeight;
  if (taskField.scrollHeight > taskField.clientHeight) {
    taskField.style.height = `${taskField.scrollHeight + border}px`;
  }
  if (taskField.offsetHeight !== before) fitSoon();
}

function setTask(text: string): void {
  taskField.value = text;
  fitTaskField();
}

taskField.addEventListener('input', fitTaskField);
document.fonts.addEventListener('loadingdone', fitTaskField);

export function taskFieldIsEmpty(): boolean {
  return taskField.value.trim() === '';
}

// `select` selects the whole text, also while the view is hidden: the
// selection waits there for the user's next task.
export function focusTaskField(select: boolean): void {
  if (select) taskField.setSelectionRange(0, taskField.value.length);
  taskField.focus();
}

export function emptyTaskField(): void {
  setTask('');
}

// The shortcut's way: the last task into an empty field.
export async function fillTaskFromTaskBox(): Promise<void> {
  const box = await commands.taskBox().catch(() => null);
  if (box && box.last_task !== null) setTask(box.last_task);
}

// Whenever the view is entered: the recent tasks, and the last task into an
// empty field, except while the first-run guide asks for a new one. The
// page's first showing is no entering (`fill` false): a start that lands
// here offers the recent tasks and leaves the field to the user, or to the
// shortcut, whose way in brings the last task.
async function refreshTaskBox(fill: boolean): Promise<void> {
  let box;
  try {
    box = await commands.taskBox();
  } catch {
    return;
  }
  recent.replaceChildren(
    ...box.recent_tasks.map((task) =>
      h('button', { type: 'button', class: 'chip', title: task }, task),
    ),
  );
  reveal(recent, box.recent_tasks.length > 0);
  if (fill && taskFieldIsEmpty() && box.last_task !== null && lastSnapshot()?.guide !== 'task') {
    setTask(box.last_task);
  }
  fitSoon();
}

recent.addEventListener('click', (event) => {
  const task = (event.target as HTMLElement).closest<HTMLElement>('.chip');
  if (!task) return;
  setTask(task.textContent ?? '');
  taskField.focus();
});

// --- Starting ---

let starting = false;

async function startSession(): Promise<void> {
  if (starting) return;
  starting = true;
  clearMessage(error);
  const breaksOpen = extraPanels.isOpen('breaks');
  try {
    const snapshot = await commands.start(
      taskField.value,
      selectedLength === 0 ? null : selectedLength,
      lock.input.checked,
      {
        steps: extraPanels.isOpen('steps') ? stepsPanel.texts() : [],
        cycle: breaksOpen ? breaks.cycle() : null,
        allow_only: extraPanels.isOpen('allow') ? allowPanel.entries() : [],
      },
    );
    applySnapshot(snapshot);
    stepsPanel.reset();
    allowPanel.reset();
    extraPanels.closeAll();
  } catch (failure) {
    showMessage(error, errorText(failure), false);
  } finally {
    starting = false;
  }
}

taskField.addEventListener('keydown', (event) => {
  if (event.key !== 'Enter' || event.shiftKey || event.isComposing) return;
  event.preventDefault();
  void startSession();
});
start.addEventListener('click', () => void startSession());
hide.addEventListener('click', () => void commands.hide().catch(() => undefined));
restart.addEventListener('click', () => {
  commands.installUpdate().catch((failure: unknown) => showToast(errorText(failure)));
});
progressButton.addEventListener('click', () => void openView('progress'));
settingsButton.addEventListener('click', () => void openView('settings'));

// --- From the Snapshot ---

function refresh(snapshot: Snapshot): void {
  showToday(today, snapshot);
  reveal(update, snapshot.update_ready !== null && snapshot.session === null);
}

function render(snapshot: Snapshot): void {
  reveal(coach, snapshot.guide === 'task' && snapshot.session === null);
}

registerView('setup', {
  element,
  refresh,
  render,
  entered: (from) => {
    fitTaskField();
    void refreshTaskBox(from !== null);
  },
  focus: () => taskField.focus(),
});
