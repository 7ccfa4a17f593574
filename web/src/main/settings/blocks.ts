// The settings view's blocking section: the category chips, the custom
// entries and what happens to a blocked app. During a locked session a
// category that was blocked when the view opened cannot be unblocked here.
import type { Settings, SettingsView } from '../../api';
import { chip, chipRow, captioned, isChecked, setChecked } from '../controls';
import { h } from '../dom';
import { reveal } from '../frame';
import { customEntries } from './texts';

const lockNote = h(
  'p',
  { id: 'settings-lock-note', class: 'small lock-note', hidden: true },
  'This session is locked. You can add blocks, not remove them.',
);
const chips = chipRow('Block during focus', { id: 'settings-categories' });
const custom = h('textarea', {
  id: 'settings-custom',
  rows: 3,
  spellcheck: 'false',
  placeholder: 'slack.exe\nreddit.com',
});
const action = h(
  'select',
  { id: 'settings-app-action' },
  h('option', { value: 'minimize' }, 'Minimize it'),
  h('option', { value: 'close' }, 'Close it'),
);

export const blocksSection = h(
  'section',
  { class: 'settings-section', 'aria-labelledby': 'settings-blocking-title' },
  h('h3', { id: 'settings-blocking-title', class: 'section-title' }, 'Blocking'),
  lockNote,
  h(
    'div',
    { class: 'captioned' },
    h('span', { class: 'caption small muted' }, 'Block during focus'),
    chips,
  ),
  captioned('Also block these apps or sites, one per line', custom),
  captioned('When a blocked app comes to the front', action),
);

// The categories blocked when the view opened, and whether the session was
// locked then: later state records change neither.
let kept: ReadonlySet<string> = new Set();
let locked = false;

chips.addEventListener('click', (event) => {
  const target = (event.target as HTMLElement).closest<HTMLButtonElement>('.chip');
  if (!target) return;
  const id = target.dataset['value'] ?? '';
  if (isChecked(target) && locked && kept.has(id)) return;
  setChecked(target, !isChecked(target));
});

export function fillBlocks(view: SettingsView): void {
  const { blocks } = view.settings;
  kept = new Set(blocks.categories);
  locked = view.locked;
  chips.replaceChildren(
    ...view.categories.map((category) =>
      chip(category.label, {
        role: 'checkbox',
        value: category.id,
        checked: blocks.categories.includes(category.id),
      }),
    ),
  );
  custom.value = blocks.custom.join('\n');
  action.value = view.settings.blocked_app_action;
  reveal(lockNote, view.locked);
}

// The section's members of the settings as the controls now stand.
export function readBlocks(): Pick<Settings, 'blocks' | 'blocked_app_action'> {
  const categories = [...chips.querySelectorAll<HTMLElement>('.chip')]
    .filter(isChecked)
    .map((element) => element.dataset['value'] ?? '');
  return {
    blocks: { categories, custom: customEntries(custom.value) },
    blocked_app_action: action.value === 'close' ? 'close' : 'minimize',
  };
}
