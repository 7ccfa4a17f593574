// The first-run walk-through: five steps, forward only, that introduce the
// panel, choose what to block, offer to start with the system, show the
// browser extension's pairing code and hand over to the first session.
import { commands, errorText, type SettingsView } from '../api';
import { chip, chipRow, codeBox, isChecked, setChecked, showCode } from './controls';
import { dragRegion, focusControl, h, type Child } from './dom';
import {
  applySnapshot,
  copyCode,
  fitSoon,
  messageLine,
  registerView,
  showMessage,
  clearMessage,
} from './frame';
import { emptyTaskField, focusTaskField } from './setup/setup';
import './onboarding.css';

const STEPS = 5;

let autostart = false;

const chips = chipRow('Blocked categories', { id: 'onboarding-categories' });
const chipsError = messageLine('onboarding-settings-error', 'alert');
chipsError.classList.add('error');
const code = codeBox('onboarding-code');
const copy = h('button', { id: 'onboarding-copy', type: 'button', class: 'soft' }, 'Copy code');
const finishError = messageLine('onboarding-error', 'alert');
finishError.classList.add('error');

function button(id: string, kind: 'primary' | 'quiet' | 'soft', text: string, action: () => void) {
  const element = h('button', { id, type: 'button', class: kind }, text);
  element.addEventListener('click', action);
  return element;
}

function step(
  number: number,
  question: string,
  body: Child[],
  buttons: HTMLElement[],
): HTMLElement {
  return h(
    'div',
    {
      id: `onboarding-step-${number}`,
      class: 'onboarding-step',
      role: 'group',
      'aria-labelledby': `onboarding-question-${number}`,
      hidden: true,
    },
    dragRegion(h('p', { class: 'step-count small' }, `Step ${number} of ${STEPS}`)),
    dragRegion(h('h2', { id: `onboarding-question-${number}`, class: 'question' }, question)),
    ...body,
    h('div', { class: 'step-buttons' }, ...buttons),
  );
}

const steps = [
  step(
    1,
    'Keep one task in front of you.',
    [
      h(
        'p',
        { class: 'step-body' },
        "Harnwick shows what you're working on, notices when you drift, and blocks the sites you pick while you focus.",
      ),
    ],
    [button('onboarding-start', 'primary', 'Get started', () => showStep(2))],
  ),
  step(
    2,
    'What should stay blocked while you focus?',
    [
      chips,
      chipsError,
      h('p', { class: 'small muted' }, 'You can add your own apps and sites later in Blocking.'),
    ],
    [button('onboarding-next-2', 'primary', 'Next', () => showStep(3))],
  ),
  step(
    3,
    'Start Harnwick when Windows starts?',
    [
      h(
        'p',
        { class: 'step-body' },
        'It waits in the tray until you need it, and a locked session picks up where it left off after a restart.',
      ),
    ],
    [
      button('onboarding-autostart', 'primary', 'Start with Windows', () => {
        autostart = true;
        showStep(4);
      }),
      button('onboarding-no-autostart', 'quiet', 'Not now', () => {
        autostart = false;
        showStep(4);
      }),
    ],
  ),
  step(
    4,
    'Add the browser extension',
    [
      h(
        'p',
        { class: 'step-body' },
        "It tells Harnwick the exact site you're on, so checks and blocking are precise. Load the Harnwick extension in Chrome or Edge, then paste this pairing code into it.",
      ),
      code,
    ],
    [
      copy,
      button('onboarding-next-4', 'primary', 'Next', () => showStep(5)),
      button('onboarding-skip', 'quiet', 'Skip for now', () => showStep(5)),
    ],
  ),
  step(
    5,
    'Your first session starts now.',
    [h('p', { class: 'step-body' }, "You'll name a task, see a nudge, then take a short break.")],
    [button('onboarding-finish', 'primary', 'Start my first session', () => void finish())],
  ),
];
steps[4].append(finishError);

copy.addEventListener('click', () => copyCode(code.textContent ?? '', copy));
chips.addEventListener('click', (event) => {
  const target = (event.target as HTMLElement).closest<HTMLElement>('.chip');
  if (target) setChecked(target, !isChecked(target));
});

function showStep(number: number): void {
  steps.forEach((each, index) => (each.hidden = index + 1 !== number));
  const primary = steps[number - 1].querySelector<HTMLElement>('.primary');
  if (primary) focusControl(primary);
  fitSoon();
}

function fillChips(view: SettingsView): void {
  const blocked = view.settings.blocks.categories;
  chips.replaceChildren(
    ...view.categories.map((category) =>
      chip(category.label, {
        role: 'checkbox',
        value: category.id,
        checked: blocked.includes(category.id),
        id: `category-${category.id}`,
      }),
    ),
  );
}

let finishing = false;

async function finish(): Promise<void> {
  if (finishing) return;
  finishing = true;
  const categories = [...chips.querySelectorAll<HTMLElement>('.chip')]
    .filter(isChecked)
    .map((each) => each.dataset['value']!);
  clearMessage(finishError);
  try {
    applySnapshot(await commands.finishOnboarding(categories, autostart));
    emptyTaskField();
    focusTaskField(false);
  } catch (failure) {
    showMessage(finishError, errorText(failure), false);
  } finally {
    finishing = false;
  }
}

async function open(show: () => boolean): Promise<void> {
  const [settings, pairing] = await Promise.allSettled([commands.settings(), commands.pairing()]);
  if (settings.status === 'fulfilled') fillChips(settings.value);
  else showMessage(chipsError, errorText(settings.reason), false);
  if (pairing.status === 'fulfilled') showCode(code, pairing.value.code);
  if (show()) showStep(1);
}

registerView('onboarding', {
  element: dragRegion(
    h(
      'section',
      { id: 'view-onboarding', class: 'view onboarding', 'aria-label': 'Welcome to Harnwick' },
      ...steps,
    ),
  ),
  open,
});
