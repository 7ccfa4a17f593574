// The wrap-up view: one number, the focused time of the session that just
// ended. Pressing it puts the session behind.
import { commands, errorText, formatDuration, type Snapshot } from '../api';
import { h, setText } from './dom';
import { applySnapshot, fitSoon, registerView, showToast } from './frame';
import './wrap.css';

const number = h('button', { id: 'wrap-number', type: 'button', class: 'wrap-number' });

function render(snapshot: Snapshot): void {
  if (snapshot.wrap_secs === null) return;
  const text = formatDuration(snapshot.wrap_secs);
  if (setText(number, text)) fitSoon();
  number.setAttribute('aria-label', `${text} focused this session`);
}

number.addEventListener('click', () => {
  commands.dismissWrap().then(applySnapshot, (failure: unknown) => showToast(errorText(failure)));
});

registerView('wrap', {
  element: h(
    'section',
    { id: 'view-wrap', class: 'view wrap', 'aria-label': 'Session wrap-up' },
    number,
  ),
  render,
});
