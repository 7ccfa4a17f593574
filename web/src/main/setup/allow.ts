// The "Only these apps" panel: the apps and sites allowed this session. Its
// chips are the chosen entries, then the apps seen lately that are not
// chosen; a click chooses or drops one.
import { commands } from '../../api';
import { h } from '../dom';
import { chip, chipRow } from '../controls';
import { fitSoon } from '../frame';
import { allowChipText } from '../texts';
import type { Panel } from './extras';

const chips = chipRow('Allowed apps and sites', { id: 'allow-chips' });
const field = h('input', {
  id: 'allow-field',
  type: 'text',
  spellcheck: 'false',
  autocomplete: 'off',
  'aria-label': 'Add an app or site',
  placeholder: 'Add an app or site, like code.exe or figma.com',
});

const element = h(
  'div',
  {},
  h(
    'p',
    { class: 'small muted' },
    'Everything else is blocked this session. Windows itself always works. Picking a browser allows every site in it.',
  ),
  chips,
  field,
);

let chosen: string[] = [];
let recentApps: string[] = [];

function rebuild(): void {
  const entries = [...new Set([...chosen, ...recentApps])];
  chips.replaceChildren(
    ...entries.map((entry) =>
      chip(allowChipText(entry), {
        role: 'checkbox',
        checked: chosen.includes(entry),
        value: entry,
        title: entry,
      }),
    ),
  );
  fitSoon();
}

chips.addEventListener('click', (event) => {
  const target = (event.target as HTMLElement).closest<HTMLElement>('.chip');
  const entry = target?.dataset['value'];
  if (entry === undefined) return;
  chosen = chosen.includes(entry) ? chosen.filter((e) => e !== entry) : [...chosen, entry];
  rebuild();
  // The chip was rebuilt: keep the keyboard where it was.
  [...chips.querySelectorAll<HTMLElement>('.chip')]
    .find((c) => c.dataset['value'] === entry)
    ?.focus();
});

field.addEventListener('keydown', (event) => {
  if (event.key !== 'Enter' || event.isComposing) return;
  event.preventDefault();
  const entry = field.value.trim().toLowerCase();
  if (entry !== '' && !chosen.includes(entry)) chosen = [...chosen, entry];
  field.value = '';
  rebuild();
});

export const allowPanel: Panel & { entries(): string[]; reset(): void } = {
  name: 'allow',
  label: 'Only these apps',
  element,
  toggled(open) {
    if (!open) return;
    void commands.taskBox().then(
      (box) => {
        recentApps = box.recent_apps;
        rebuild();
      },
      () => undefined,
    );
  },
  // What to send: the chosen entries, then what is still in the field.
  entries() {
    const typed = field.value.trim().toLowerCase();
    return typed === '' ? [...chosen] : [...chosen, typed];
  },
  reset() {
    chosen = [];
    field.value = '';
    rebuild();
  },
};
