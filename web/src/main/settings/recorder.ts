// The settings view's shortcut section: a button that records the next
// combination pressed on it, and a way to turn the shortcut off. Both take
// effect at once through the core, which says whether the combination is
// free.
import { commands, errorText } from '../../api';
import { focusControl, h } from '../dom';
import { clearMessage, lastSnapshot, messageLine, reveal, showMessage } from '../frame';
import { NO_MODIFIER, recordKey, shortcutDisplay, shortcutSaved } from './shortcut';

const button = h('button', {
  id: 'settings-shortcut',
  type: 'button',
  class: 'soft shortcut-button',
});
const turnOff = h(
  'button',
  { id: 'settings-shortcut-off', type: 'button', class: 'quiet small-button' },
  'Turn off',
);
const message = messageLine('settings-shortcut-message');

export const shortcutSection = h(
  'section',
  { class: 'settings-section', 'aria-labelledby': 'settings-shortcut-title' },
  h('h3', { id: 'settings-shortcut-title', class: 'section-title' }, 'Keyboard shortcut'),
  h(
    'p',
    { class: 'small muted' },
    'Opens Harnwick from anywhere with your last task ready to start.',
  ),
  h('div', { class: 'shortcut-row' }, button, turnOff),
  message,
);

let recording = false;
// Keys the recorder took on their way down: their release must not press
// the button (Space presses a button when it is let go).
const taken = new Set<string>();

// Shows `text` on the button; this ends recording. When "Turn off" goes
// while the user is on it, the keyboard stays in the section, on the button.
export function showShortcut(text: string): void {
  recording = false;
  button.classList.remove('recording');
  delete button.dataset['grabKeyboard'];
  button.textContent = shortcutDisplay(text);
  const wasOnTurnOff = document.activeElement === turnOff;
  reveal(turnOff, text !== '');
  if (wasOnTurnOff && turnOff.hidden) focusControl(button);
}

function storedShortcut(): string {
  return lastSnapshot()?.shortcut ?? '';
}

// A recording given up (Escape, or the button left) leaves nothing of
// itself: the stored shortcut again, and no word about the keys it refused.
function cancelRecording(): void {
  showShortcut(storedShortcut());
  clearMessage(message);
}

export function clearShortcutMessage(): void {
  clearMessage(message);
}

async function send(text: string): Promise<void> {
  let stored: string;
  try {
    stored = await commands.setShortcut(text);
  } catch (failure) {
    showShortcut(storedShortcut());
    showMessage(message, errorText(failure), false);
    return;
  }
  const last = lastSnapshot();
  if (last) last.shortcut = stored;
  showShortcut(stored);
  showMessage(message, shortcutSaved(stored), true);
}

button.addEventListener('click', () => {
  recording = true;
  button.textContent = 'Press keys…';
  button.classList.add('recording');
  // While it has the focus, the keys pressed are the recorder's, also those
  // another program holds as its own shortcut (the shell grabs them).
  button.dataset['grabKeyboard'] = '';
  clearMessage(message);
});

button.addEventListener('blur', () => {
  if (recording) cancelRecording();
});

button.addEventListener('keydown', (event) => {
  if (!recording) return;
  // Nothing pressed while recording does anything else, Escape included.
  event.preventDefault();
  event.stopPropagation();
  taken.add(event.code);
  if (event.key === 'Escape') {
    cancelRecording();
    return;
  }
  const recorded = recordKey(event);
  if (recorded.kind === 'nothing') return;
  if (recorded.kind === 'no-modifier') {
    showMessage(message, NO_MODIFIER, false);
    return;
  }
  showShortcut(recorded.text);
  void send(recorded.text);
});

button.addEventListener('keyup', (event) => {
  if (!taken.delete(event.code) && !recording) return;
  event.preventDefault();
  event.stopPropagation();
});

turnOff.addEventListener('click', () => void send(''));
