// The wrap view.
import { h } from './dom';
import { registerView } from './frame';

registerView('wrap', { element: h('section', { id: 'view-wrap', class: 'view' }, 'wrap') });
