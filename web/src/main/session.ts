// The session view: the compact panel while a session runs. The task, the
// step to do now, the status and the clock line, all drawn from the last
// Snapshot.
import { commands, errorText, type Snapshot } from '../api';
import { openConfirm } from './confirm';
import { dragRegion, h, setShown, setText } from './dom';
import { applySnapshot, fitSoon, lastSnapshot, openView, registerView, showToast } from './frame';
import { focusTaskField } from './setup/setup';
import { endButtonText, sessionClockText, statusText, stepCounter, stepProgress } from './texts';
import './session.css';

const TICKED_MS = 220;

const dot = h('span', { class: 'status-dot', 'aria-hidden': 'true' });
const task = dragRegion(h('h1', { id: 'session-task', class: 'session-task' }));
const taskRow = dragRegion(h('div', { class: 'task-row' }, dot, task));

const check = h(
  'button',
  { id: 'step-check', type: 'button', class: 'step-check', 'aria-label': 'Mark step done' },
  h('span', { class: 'check-mark', 'aria-hidden': 'true' }),
);
const stepText = h('span', { id: 'step-text', class: 'step-text' });
const counter = h('span', { id: 'step-counter', class: 'step-counter small muted' });
const stepRow = h(
  'div',
  { id: 'step-row', class: 'step-row', hidden: true },
  check,
  stepText,
  counter,
);

const allDoneEnd = h(
  'button',
  { id: 'all-done-end', type: 'button', class: 'primary small-button' },
  'End session',
);
const allDoneRow = h(
  'div',
  { id: 'all-done-row', class: 'all-done-row', hidden: true },
  h('span', { class: 'all-done-text' }, 'All steps done. Nice work.'),
  allDoneEnd,
);

// Text in a plain row reaches no accessibility tree: the status is announced
// as it changes, the clock is a timer read on demand.
const status = dragRegion(
  h('span', { id: 'session-status', class: 'session-status', role: 'status' }),
);
const clock = dragRegion(h('span', { id: 'session-clock', class: 'muted', role: 'timer' }));
const settingsButton = h(
  'button',
  { id: 'session-settings', type: 'button', class: 'quiet small-button' },
  'Settings',
);
const endButton = h(
  'button',
  { id: 'session-end', type: 'button', class: 'quiet small-button' },
  'End session',
);
const metaRow = dragRegion(
  h(
    'div',
    { class: 'meta-row' },
    status,
    clock,
    dragRegion(h('span', { class: 'spacer' })),
    dragRegion(h('span', { class: 'meta-actions' }, settingsButton, endButton)),
  ),
);

const element = dragRegion(
  h(
    'section',
    { id: 'view-session', class: 'view session', 'aria-labelledby': 'session-task' },
    taskRow,
    stepRow,
    allDoneRow,
    metaRow,
  ),
);

function render(snapshot: Snapshot): void {
  const session = snapshot.session;
  if (!session) return;
  element.dataset['status'] = snapshot.status;

  const progress = stepProgress(session.steps);
  const stepShown = progress.total > 0 && !progress.allDone;
  let changed = setShown(stepRow, stepShown);
  changed = setShown(allDoneRow, progress.allDone) || changed;
  if (progress.next) {
    setText(stepText, progress.next.text);
    stepText.title = progress.next.text;
    setText(counter, stepCounter(progress));
  }
  changed = setText(task, session.task) || changed;
  // New texts can move the buttons to a line of their own, or back.
  const metaHeight = metaRow.offsetHeight;
  setText(status, statusText(snapshot.status));
  setText(clock, sessionClockText(snapshot));
  endButton.disabled = snapshot.locked;
  changed = setShown(endButton, !progress.allDone) || changed;
  setText(endButton, endButtonText(snapshot));
  if (changed || metaRow.offsetHeight !== metaHeight) fitSoon();
}

let ticking = false;

async function tickStep(): Promise<void> {
  const next = stepProgress(lastSnapshot()?.session?.steps ?? []).next;
  if (!next || ticking) return;
  ticking = true;
  check.classList.add('ticked');
  try {
    applySnapshot(await commands.toggleStep(next.index));
  } catch (failure) {
    showToast(errorText(failure));
  }
  setTimeout(() => {
    check.classList.remove('ticked');
    ticking = false;
    fitSoon();
  }, TICKED_MS);
}

async function endSession(): Promise<void> {
  const phrase = lastSnapshot()?.stop_phrase ?? null;
  if (phrase !== null) {
    openConfirm('end', phrase, async (typed) => {
      applySnapshot(await commands.end(typed));
      focusTaskField(true);
    });
    return;
  }
  try {
    applySnapshot(await commands.end(null));
    focusTaskField(true);
  } catch (failure) {
    showToast(errorText(failure));
  }
}

check.addEventListener('click', () => void tickStep());
endButton.addEventListener('click', () => void endSession());
allDoneEnd.addEventListener('click', () => void endSession());
settingsButton.addEventListener('click', () => void openView('settings'));

registerView('session', { element, render });
