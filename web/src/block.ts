// The block overlay: names what is blocked and offers the way back.
import { commands, listen, type BlockShow } from './api';
import './block.css';

const wash = document.getElementById('wash') as HTMLElement;
const label = document.getElementById('label') as HTMLElement;
const back = document.getElementById('back') as HTMLButtonElement;

listen<BlockShow>('block:show', ({ payload }) => {
  label.textContent = payload.label;
  wash.classList.remove('shown');
  requestAnimationFrame(() => requestAnimationFrame(() => wash.classList.add('shown')));
  back.focus();
});
back.addEventListener('click', () => void commands.blockBack().catch(() => undefined));
