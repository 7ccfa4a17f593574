// The block overlay: names what is blocked, reminds the user of the task and
// offers the one way back. The core hides the window itself.
import { commands, listen, type BlockShow } from './api';
import './block.css';

const wash = document.getElementById('wash') as HTMLElement;
const label = document.getElementById('label') as HTMLElement;
const reminder = document.getElementById('reminder') as HTMLElement;
const task = document.getElementById('task') as HTMLElement;
const back = document.getElementById('back') as HTMLButtonElement;

listen<BlockShow>('block:show', ({ payload }) => {
  label.textContent = payload.label;
  task.textContent = payload.task ?? '';
  reminder.hidden = !payload.task;
  // Hidden first, shown two frames later: the wash fades in on every show.
  wash.classList.remove('shown');
  requestAnimationFrame(() => requestAnimationFrame(() => wash.classList.add('shown')));
  back.focus();
});

// What the way back does is the core's; a failure leaves the overlay up
// until the core takes it down.
back.addEventListener('click', () => void commands.blockBack().catch(() => undefined));
