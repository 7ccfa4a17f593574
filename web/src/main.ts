// The main page: one box that shows one view at a time. Every load starts by
// asking the core for its state.
import { commands } from './api';
import './main.css';

void commands.snapshot().catch(() => undefined);
