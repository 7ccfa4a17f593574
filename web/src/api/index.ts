// The module every page shares: calls to the core and its events, the records
// they carry, the duration and clock texts, and the typed-sentence rules.
// The build keeps it one module of its own that every page imports, with its
// style sheet (the colour tokens and the font faces).
import './api.css';

export * from './bridge';
export * from './commands';
export * from './records';
export * from './sentence';
export * from './texts';
