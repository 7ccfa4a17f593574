// The setup view's optional panels and the row of buttons that opens them.
// Each panel is hidden until its button opens it, and closes again with the
// same button or after a start.
import { h } from '../dom';
import { fitSoon } from '../frame';

export interface Panel {
  readonly name: string;
  readonly label: string;
  readonly element: HTMLElement;
  // Runs after the panel is shown or hidden.
  toggled?(open: boolean): void;
}

export interface Extras {
  readonly row: HTMLDivElement;
  isOpen(name: string): boolean;
  closeAll(): void;
}

export function extras(panels: readonly Panel[]): Extras {
  const row = h('div', { class: 'extras', role: 'group', 'aria-label': 'Optional' });
  const buttons = new Map<string, HTMLButtonElement>();

  const setOpen = (panel: Panel, open: boolean) => {
    const button = buttons.get(panel.name)!;
    panel.element.hidden = !open;
    button.setAttribute('aria-expanded', open ? 'true' : 'false');
    panel.toggled?.(open);
    if (open) {
      panel.element
        .querySelector<HTMLElement>('input:not([type=checkbox]), select, textarea')
        ?.focus();
    }
    fitSoon();
  };

  for (const panel of panels) {
    panel.element.hidden = true;
    panel.element.classList.add('panel-box');
    panel.element.id = `panel-${panel.name}`;
    const button = h(
      'button',
      {
        type: 'button',
        id: `extra-${panel.name}`,
        class: 'quiet small-button extra',
        'aria-expanded': 'false',
        'aria-controls': panel.element.id,
      },
      h('span', { class: 'extra-plus', 'aria-hidden': 'true' }, '+'),
      h('span', { class: 'extra-label' }, panel.label),
    );
    button.addEventListener('click', () => setOpen(panel, panel.element.hidden !== false));
    buttons.set(panel.name, button);
    row.append(button);
  }

  return {
    row,
    isOpen: (name) => panels.some((panel) => panel.name === name && !panel.element.hidden),
    closeAll() {
      for (const panel of panels) if (!panel.element.hidden) setOpen(panel, false);
    },
  };
}
