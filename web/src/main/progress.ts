// The progress view: a placeholder until the view itself is built. It keeps
// the frame's ways in and out ("Progress" in the setup footer; "Done" and
// Escape back).
import { dragRegion, h } from './dom';
import { closeView, registerView } from './frame';

const done = h('button', { id: 'progress-done', type: 'button', class: 'quiet small-button' }, 'Done');
done.addEventListener('click', closeView);

registerView('progress', {
  element: h(
    'section',
    { id: 'view-progress', class: 'view', 'aria-labelledby': 'progress-title' },
    dragRegion(
      h(
        'div',
        { class: 'top-line' },
        dragRegion(h('h2', { id: 'progress-title', class: 'view-title' }, 'Progress')),
        done,
      ),
    ),
  ),
});
