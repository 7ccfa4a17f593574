// The controls the views share: chips (toggles or one of a radio group),
// switches, the code box and captioned fields.
import { h, type Attrs } from './dom';
import './controls.css';

export type ChipRole = 'checkbox' | 'radio';

// A pill that is a toggle (checkbox) or one choice of a group (radio). The
// checked state lives in aria-checked, so the accessibility tree reads it.
export function chip(
  text: string,
  options: { role: ChipRole; checked?: boolean; value?: string; title?: string; id?: string },
): HTMLButtonElement {
  const button = h(
    'button',
    {
      type: 'button',
      class: 'chip',
      role: options.role,
      'aria-checked': options.checked ? 'true' : 'false',
      'data-value': options.value,
      title: options.title,
      id: options.id,
    },
    text,
  );
  return button;
}

export function isChecked(element: HTMLElement): boolean {
  return element.getAttribute('aria-checked') === 'true';
}

export function setChecked(element: HTMLElement, checked: boolean): void {
  element.setAttribute('aria-checked', checked ? 'true' : 'false');
}

// A wrapping row of chips, announced as a group with its name.
export function chipRow(label: string, attrs: Attrs = {}): HTMLDivElement {
  return h('div', { class: 'chips', role: 'group', 'aria-label': label, ...attrs });
}

// Radio chips take one tab stop, the checked one, and the arrow keys move
// the choice within the row, as a radio group does.
export function radioKeys(row: HTMLElement, choose: (chip: HTMLButtonElement) => void): void {
  const chips = () => [...row.querySelectorAll<HTMLButtonElement>('[role=radio]')];
  row.addEventListener('keydown', (event) => {
    const steps: Record<string, number> = {
      ArrowRight: 1,
      ArrowDown: 1,
      ArrowLeft: -1,
      ArrowUp: -1,
    };
    const step = steps[event.key];
    if (step === undefined) return;
    const all = chips();
    const at = all.indexOf(document.activeElement as HTMLButtonElement);
    if (at < 0) return;
    event.preventDefault();
    const next = all[(at + step + all.length) % all.length];
    choose(next);
    next.focus();
  });
}

export function syncRadioTabStops(row: HTMLElement): void {
  for (const radio of row.querySelectorAll<HTMLElement>('[role=radio]')) {
    radio.tabIndex = isChecked(radio) ? 0 : -1;
  }
}

export interface Toggle {
  readonly row: HTMLLabelElement;
  readonly input: HTMLInputElement;
}

// A checkbox drawn as a switch, with its label (and an optional hint under it).
export function toggle(text: string, options: { id: string; hint?: string }): Toggle {
  const input = h('input', { type: 'checkbox', id: options.id, class: 'switch' });
  const hintId = options.hint ? `${options.id}-hint` : undefined;
  if (hintId) input.setAttribute('aria-describedby', hintId);
  const row = h(
    'label',
    { class: 'toggle', for: options.id },
    input,
    h(
      'span',
      { class: 'toggle-text' },
      h('span', { class: 'toggle-label' }, text),
      options.hint ? h('span', { class: 'toggle-hint', id: hintId }, options.hint) : null,
    ),
  );
  return { row, input };
}

export function setToggleDisabled(control: Toggle, disabled: boolean): void {
  control.input.disabled = disabled;
  control.row.classList.toggle('disabled', disabled);
}

// The pairing code: one click selects all of it.
export function codeBox(id: string): HTMLElement {
  const code = h('code', { id, class: 'code-box', tabindex: 0 });
  const selectAll = () => {
    const selection = getSelection();
    if (!selection) return;
    const range = document.createRange();
    range.selectNodeContents(code);
    selection.removeAllRanges();
    selection.addRange(range);
  };
  code.addEventListener('click', selectAll);
  code.addEventListener('focus', selectAll);
  return code;
}

// Shows a pairing code in a code box. The font has no slashed zero, so each
// zero carries the slash itself (drawn by the style sheet, never part of
// the text: a copy is the code as it is).
export function showCode(box: HTMLElement, text: string): void {
  box.replaceChildren(
    ...text
      .split(/(0)/)
      .map((piece) =>
        piece === '0' ? h('span', { class: 'zero' }, '0') : document.createTextNode(piece),
      ),
  );
}

// A field with its caption above it (small muted), the caption its label.
export function captioned(
  caption: string,
  control: HTMLElement & { id: string },
): HTMLLabelElement {
  return h(
    'label',
    { class: 'captioned', for: control.id },
    h('span', { class: 'caption small muted' }, caption),
    control,
  );
}

export function select(
  id: string,
  options: readonly (readonly [string, number])[],
  selected: number,
): HTMLSelectElement {
  const element = h('select', { id });
  for (const [text, value] of options) {
    element.append(h('option', { value, selected: value === selected }, text));
  }
  element.value = String(selected);
  return element;
}

// Selects `value`, adding an option that reads "N min" at the end when none has it.
export function selectMinutes(element: HTMLSelectElement, value: number): void {
  const wanted = String(value);
  if (![...element.options].some((option) => option.value === wanted)) {
    element.append(h('option', { value: wanted }, `${value} min`));
  }
  element.value = wanted;
}
