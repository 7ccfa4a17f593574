// The Steps panel: up to five one-line fields; Enter adds the next one,
// Backspace in an empty one takes it away.
import { h } from '../dom';
import { fitSoon } from '../frame';
import type { Panel } from './extras';

const MAX_STEPS = 5;

const list = h('ol', { id: 'step-fields', class: 'step-fields' });

const element = h(
  'div',
  {},
  h('p', { class: 'small muted' }, 'Break it into a few steps. Enter adds the next one.'),
  list,
);

const fields = () => [...list.querySelectorAll<HTMLInputElement>('input')];

// The fields' names follow their places.
function renumber(): void {
  fields().forEach((field, index) => field.setAttribute('aria-label', `Step ${index + 1}`));
}

function addField(after: HTMLElement | null): HTMLInputElement {
  const field = h('input', {
    type: 'text',
    class: 'step-field',
    maxlength: 80,
    placeholder: fields().length === 0 ? 'First step' : 'Next step',
  });
  const item = h('li', {}, field);
  if (after) after.closest('li')!.after(item);
  else list.append(item);
  renumber();
  fitSoon();
  return field;
}

list.addEventListener('keydown', (event) => {
  const field = event.target as HTMLInputElement;
  if (!(field instanceof HTMLInputElement) || event.isComposing) return;
  if (event.key === 'Enter') {
    event.preventDefault();
    if (field.value.trim() !== '' && fields().length < MAX_STEPS) addField(field).focus();
  } else if (event.key === 'Backspace' && field.value === '' && fields().length > 1) {
    event.preventDefault();
    const all = fields();
    const at = all.indexOf(field);
    const next = at > 0 ? all[at - 1] : all[at + 1];
    field.closest('li')!.remove();
    renumber();
    next.focus();
    fitSoon();
  }
});

export const stepsPanel: Panel & { texts(): string[]; reset(): void } = {
  name: 'steps',
  label: 'Steps',
  element,
  toggled(open) {
    if (open && fields().length === 0) addField(null);
  },
  // The steps to send: trimmed, the empty ones left out.
  texts: () =>
    fields()
      .map((field) => field.value.trim())
      .filter((text) => text !== ''),
  reset() {
    list.replaceChildren();
  },
};
