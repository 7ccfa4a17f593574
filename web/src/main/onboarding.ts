// The onboarding view.
import { h } from './dom';
import { registerView } from './frame';

registerView('onboarding', { element: h('section', { id: 'view-onboarding', class: 'view' }, 'onboarding') });
