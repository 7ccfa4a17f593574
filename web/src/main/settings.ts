// The settings view: a placeholder until the view itself is built. It keeps
// the frame's ways in and out ("Settings" in the setup footer and in the
// session view; "Done" and Escape back).
import { dragRegion, h } from './dom';
import { closeView, registerView } from './frame';

const done = h('button', { id: 'settings-done', type: 'button', class: 'quiet small-button' }, 'Done');
done.addEventListener('click', closeView);

registerView('settings', {
  element: h(
    'section',
    { id: 'view-settings', class: 'view', 'aria-labelledby': 'settings-title' },
    dragRegion(
      h(
        'div',
        { class: 'top-line' },
        dragRegion(h('h2', { id: 'settings-title', class: 'view-title' }, 'Settings')),
        done,
      ),
    ),
  ),
});
