// The confirm view: the user types the stop phrase before ending a session
// early or loosening the blocks. The sentence cannot be selected, the field
// takes only typed text, and the confirming button waits for a match.
import { errorText, guardTypedField, phrasesMatch, showSentence } from '../api';
import { dragRegion, focusControl, h } from './dom';
import {
  clearMessage,
  fitSoon,
  lastSnapshot,
  messageLine,
  pendingConfirmation,
  registerView,
  setPendingConfirmation,
  showMessage,
  showView,
  viewForSnapshot,
  currentView,
  type ConfirmAction,
} from './frame';
import './confirm.css';

export type ConfirmKind = 'end' | 'settings';

const TEXTS: Record<ConfirmKind, { title: string; body: string; button: string }> = {
  end: {
    title: 'Stop early?',
    body: 'To end this session, type this sentence:',
    button: 'End session',
  },
  settings: {
    title: 'Loosen your blocks?',
    body: 'To remove blocks mid-session, type this sentence:',
    button: 'Save settings',
  },
};

const title = dragRegion(h('h2', { id: 'confirm-title', class: 'view-lead' }));
const body = h('p', { id: 'confirm-body', class: 'muted' });
const sentence = h('p', { id: 'confirm-sentence', class: 'sentence', 'aria-live': 'polite' });
const field = h('input', {
  id: 'confirm-field',
  type: 'text',
  class: 'confirm-field',
  'aria-labelledby': 'confirm-body',
  'aria-describedby': 'confirm-sentence',
});
const error = messageLine('confirm-error', 'alert');
error.classList.add('error');
const keep = h('button', { id: 'confirm-keep', type: 'button', class: 'primary' }, 'Keep focusing');
const confirmButton = h('button', {
  id: 'confirm-button',
  type: 'button',
  class: 'quiet',
  disabled: true,
});

const element = dragRegion(
  h(
    'section',
    { id: 'view-confirm', class: 'view confirm', 'aria-labelledby': 'confirm-title' },
    title,
    body,
    sentence,
    field,
    error,
    h('div', { class: 'confirm-actions' }, keep, confirmButton),
  ),
);

showSentence(sentence, '');
guardTypedField(field, (text) => showMessage(error, text, false));

// Opens the confirm view over the current one; `action` runs with the text
// as typed once the user confirms.
export function openConfirm(kind: ConfirmKind, phrase: string, action: ConfirmAction): void {
  setPendingConfirmation({ from: currentView(), action });
  const texts = TEXTS[kind];
  title.textContent = texts.title;
  body.textContent = texts.body;
  confirmButton.textContent = texts.button;
  sentence.textContent = phrase;
  field.value = '';
  confirmButton.disabled = true;
  clearMessage(error);
  showView('confirm');
  focusControl(field);
}

// "Keep focusing" and Escape: back where the confirmation came from.
export function cancelConfirm(): void {
  const origin = pendingConfirmation()?.from ?? 'session';
  setPendingConfirmation(null);
  const last = lastSnapshot();
  if (last && origin !== 'confirm') showView(origin);
  else showView(last ? viewForSnapshot(last) : 'setup');
}

async function confirm(): Promise<void> {
  const running = pendingConfirmation();
  if (!running || confirmButton.disabled) return;
  confirmButton.disabled = true;
  try {
    await running.action(field.value);
  } catch (failure) {
    showMessage(error, errorText(failure), false);
    confirmButton.disabled = false;
    fitSoon();
    return;
  }
  if (pendingConfirmation() === running) setPendingConfirmation(null);
  const last = lastSnapshot();
  if (currentView() === 'confirm' && last) showView(viewForSnapshot(last));
}

field.addEventListener('input', () => {
  const matches = phrasesMatch(field.value, sentence.textContent ?? '');
  const enabling = matches && confirmButton.disabled;
  confirmButton.disabled = !matches;
  if (enabling) clearMessage(error);
});
field.addEventListener('keydown', (event) => {
  if (event.key !== 'Enter' || event.isComposing) return;
  event.preventDefault();
  if (!confirmButton.disabled) void confirm();
});
keep.addEventListener('click', cancelConfirm);
confirmButton.addEventListener('click', () => void confirm());

registerView('confirm', { element });
