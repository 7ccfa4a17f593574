// The nudge banner: slides in on every show, also when it is already up.
import { listen } from './api';
import './nudge.css';

const banner = document.getElementById('banner') as HTMLElement;

listen('nudge:show', () => {
  banner.classList.remove('shown');
  requestAnimationFrame(() => requestAnimationFrame(() => banner.classList.add('shown')));
});
listen('nudge:hide', () => banner.classList.remove('shown'));
