// The setup view: where the user names a task and starts a session.
import { commands } from '../api';
import { dragRegion, h } from './dom';
import { openView, registerView, showToday } from './frame';

const taskField = h('textarea', { id: 'task-field', rows: 2, maxlength: 140 });
const today = dragRegion(h('p', { id: 'setup-today', class: 'small muted' }, 'Nothing focused yet today'));
const progress = h('button', { id: 'open-progress', type: 'button', class: 'quiet small-button' }, 'Progress');
const settings = h('button', { id: 'open-settings', type: 'button', class: 'quiet small-button' }, 'Settings');
progress.addEventListener('click', () => void openView('progress'));
settings.addEventListener('click', () => void openView('settings'));

export function taskFieldIsEmpty(): boolean {
  return taskField.value.trim() === '';
}

export function focusTaskField(select: boolean): void {
  taskField.focus();
  if (select) taskField.select();
}

export async function fillTaskFromTaskBox(): Promise<void> {
  const box = await commands.taskBox().catch(() => null);
  if (box?.last_task != null) taskField.value = box.last_task;
}

registerView('setup', {
  element: dragRegion(
    h(
      'section',
      { id: 'view-setup', class: 'view' },
      taskField,
      h('footer', { class: 'footer' }, today, progress, settings),
    ),
  ),
  refresh: (snapshot) => showToday(today, snapshot),
});
