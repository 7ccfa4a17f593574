// The session view.
import { h } from './dom';
import { registerView } from './frame';

registerView('session', { element: h('section', { id: 'view-session', class: 'view' }, 'session') });
