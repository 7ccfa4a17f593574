// The frame every view of the main page shares: the box, the page state, the
// view registry, which view shows when, the window following the box's size,
// the toast line, message lines and copying a code.
//
// A view module builds its section and registers it once, when the page
// script starts:
//
//   registerView('progress', { element, open, refresh });
//
// The frame keeps no fact of the core's: every view renders from the last
// Snapshot it is handed.
import { commands, type Snapshot, type SettingsView } from '../api';
import { focusControl, h, setShown, setText } from './dom';
import { todayText } from './texts';
import './frame.css';

export type ViewName =
  'onboarding' | 'setup' | 'session' | 'confirm' | 'wrap' | 'progress' | 'settings';

export interface View {
  // The view's section; the frame puts it in the box, hidden.
  readonly element: HTMLElement;
  // Opens the view from a button or the load: fetches what it needs, fills
  // itself and ends with `show` (also when a fetch failed), which shows the
  // view unless the page has moved on while it fetched, and says whether it
  // did. Without it, `openView` only shows the section.
  open?(show: () => boolean): void | Promise<void>;
  // Every Snapshot, before the view switch, whatever view shows: footers,
  // statuses and update lines.
  refresh?(snapshot: Snapshot): void;
  // Every Snapshot, after the view switch: what the view draws from it.
  render?(snapshot: Snapshot): void;
  // The view became the current view; `from` is the view before it, null at
  // the page's first showing.
  entered?(from: ViewName | null): void;
  // Where the keyboard goes when a view change left it on nothing (the
  // element it was on went away); the view's first control without it.
  focus?(): void;
}

// What the confirm view runs once the sentence is typed: it resolves on
// success and rejects with the failure to show.
export type ConfirmAction = (typed: string) => Promise<void>;

export interface PendingConfirmation {
  readonly from: ViewName;
  readonly action: ConfirmAction;
}

const TOAST_MS = 4000;
const COPIED_MS = 1600;
// Twice the page margin.
const FRAME_PX = 28;
// The tallest the window grows (resize_main's bound), unless the work area
// of its screen is less: a view that scrolls stops at this less the frame.
const WINDOW_MOST_PX = 900;

export const box = document.getElementById('box') as HTMLElement;
box.setAttribute('data-drag-region', '');

const views = new Map<ViewName, View>();
let current: ViewName = 'setup';
let shownOnce = false;
// View changes and view openings so far: an opening whose fetch is overtaken
// by either (the shortcut, Escape, a Snapshot, another button) shows nothing.
let changes = 0;
let openings = 0;
let last: Snapshot | null = null;
let pending: PendingConfirmation | null = null;
let settingsView: SettingsView | null = null;

// --- Page state ---

export function currentView(): ViewName {
  return current;
}

export function lastSnapshot(): Snapshot | null {
  return last;
}

// Keeps a Snapshot without rendering it (before the first view shows).
export function keepSnapshot(snapshot: Snapshot): void {
  last = snapshot;
}

// Whether any view has been shown since the page loaded.
export function hasShownView(): boolean {
  return shownOnce;
}

export function pendingConfirmation(): PendingConfirmation | null {
  return pending;
}

export function setPendingConfirmation(confirmation: PendingConfirmation | null): void {
  pending = confirmation;
}

// The SettingsView the settings or progress view fetched last.
export function lastSettingsView(): SettingsView | null {
  return settingsView;
}

export function setLastSettingsView(view: SettingsView | null): void {
  settingsView = view;
}

// --- Views ---

const toastLine = h('p', { id: 'toast', class: 'toast small', role: 'status', hidden: true });
box.append(toastLine);

export function registerView(name: ViewName, view: View): void {
  const earlier = views.get(name);
  if (earlier) earlier.element.remove();
  views.set(name, view);
  view.element.hidden = true;
  view.element.dataset['view'] = name;
  box.insertBefore(view.element, toastLine);
}

export function showView(name: ViewName): void {
  changes += 1;
  const from = shownOnce ? current : null;
  current = name;
  shownOnce = true;
  for (const [viewName, view] of views) view.element.hidden = viewName !== name;
  box.classList.toggle('in-session', name === 'session');
  const view = views.get(name);
  if (from !== name) view?.entered?.(from);
  if (view && focusLost()) {
    if (view.focus) view.focus();
    else {
      const control = firstControl(view.element);
      if (control) focusControl(control);
    }
  }
  fitSoon();
}

const FOCUSABLE = 'button:not([disabled]), input:not([disabled]), select, textarea, [tabindex="0"]';

function firstControl(section: HTMLElement): HTMLElement | undefined {
  return [...section.querySelectorAll<HTMLElement>(FOCUSABLE)].find(
    (control) => control.closest('[hidden]') === null,
  );
}

function focusLost(): boolean {
  const active = document.activeElement;
  return !active || active === document.body || active.closest('[hidden]') !== null;
}

// Opens a view the way its buttons do (the view's own `open`), or just shows it.
export async function openView(name: ViewName): Promise<void> {
  const view = views.get(name);
  if (!view?.open) {
    showView(name);
    return;
  }
  const opening = ++openings;
  const changesBefore = changes;
  await view.open(() => {
    if (opening !== openings || changes !== changesBefore) return false;
    showView(name);
    return true;
  });
}

export function viewForSnapshot(snapshot: Snapshot): ViewName {
  if (!snapshot.onboarded) return 'onboarding';
  if (snapshot.session) return 'session';
  if (snapshot.wrap_secs !== null) return 'wrap';
  return 'setup';
}

// Renders a Snapshot, whether it came as a reply or as the "state" event:
// the last one to arrive is the one the page shows.
export function applySnapshot(snapshot: Snapshot): void {
  last = snapshot;
  for (const view of views.values()) view.refresh?.(snapshot);
  const target = viewForSnapshot(snapshot);
  if (current === 'confirm' && snapshot.session === null) pending = null;
  // Settings, progress and a pending confirmation are never left for a Snapshot.
  const stays =
    current === 'settings' ||
    current === 'progress' ||
    (current === 'confirm' && pending !== null) ||
    current === target ||
    (current === 'onboarding' && !snapshot.onboarded);
  if (!stays) showView(target);
  for (const view of views.values()) view.render?.(snapshot);
}

// Back from progress or settings to what the core's state calls for.
export function closeView(): void {
  if (last) showView(viewForSnapshot(last));
}

// --- The window follows the box ---

// Before the first view shows the box is empty: the window keeps its size
// then, unless `always` (the load's failure, shown alone).
export function fitWindow(always = false): void {
  if (!shownOnce && !always) return;
  keepToScreen();
  const section = views.get(current)?.element;
  if (section) fitScrollBar(section);
  const rect = box.getBoundingClientRect();
  void commands
    .resize(Math.ceil(rect.width + FRAME_PX), Math.ceil(rect.height + FRAME_PX))
    .catch(() => undefined);
}

// A screen shorter than the window may grow leaves it its work area (the
// desktop keeps the window inside it): the scrolling views stop short of it,
// measured again at every fit since the window may have gone to another screen.
function keepToScreen(): void {
  const most = Math.min(WINDOW_MOST_PX, screen.availHeight || WINDOW_MOST_PX);
  document.documentElement.style.setProperty('--window-most', `${most}px`);
}

// The width a view's scroll bar takes, for its padding to give back (WebKit
// keeps no room for a bar it does not show). Views have no border.
function fitScrollBar(section: HTMLElement): void {
  if (!section.classList.contains('scroller')) return;
  section.style.setProperty('--scroll-bar', `${section.offsetWidth - section.clientWidth}px`);
}

let fitQueued = false;
let fitAlways = false;

// `fitWindow` in the next animation frame, once however often it is asked.
export function fitSoon(always = false): void {
  fitAlways ||= always;
  if (fitQueued) return;
  fitQueued = true;
  requestAnimationFrame(() => {
    fitQueued = false;
    fitWindow(fitAlways);
    fitAlways = false;
  });
}

// --- Toast line and message lines ---

let toastTimer: ReturnType<typeof setTimeout> | undefined;

export function showToast(text: string): void {
  clearTimeout(toastTimer);
  toastLine.textContent = text;
  toastLine.hidden = false;
  fitSoon();
  toastTimer = setTimeout(() => {
    toastLine.hidden = true;
    toastLine.textContent = '';
    fitSoon();
  }, TOAST_MS);
}

// A small line announced as a status (or an alert), empty until a message is set.
export function messageLine(id: string, role: 'status' | 'alert' = 'status'): HTMLParagraphElement {
  return h('p', { id, class: 'message small', role });
}

export function showMessage(line: HTMLElement, text: string, ok: boolean): void {
  line.textContent = text;
  line.classList.toggle('ok', ok);
  line.classList.toggle('error', !ok);
  fitSoon();
}

export function clearMessage(line: HTMLElement): void {
  if (line.textContent === '') return;
  line.textContent = '';
  fitSoon();
}

// --- Copying a code ---

const copyTimers = new WeakMap<HTMLElement, ReturnType<typeof setTimeout>>();

export function copyCode(text: string, button: HTMLElement): void {
  // "Copied" is shorter than "Copy code": the button keeps the width it had,
  // so that the buttons beside it stay where the pointer left them.
  if (button.style.minWidth === '') {
    button.style.minWidth = `${button.getBoundingClientRect().width}px`;
  }
  const write = navigator.clipboard
    ? navigator.clipboard.writeText(text)
    : Promise.reject(new Error('no clipboard'));
  clearTimeout(copyTimers.get(button));
  write.then(
    () => {
      button.textContent = 'Copied';
      copyTimers.set(
        button,
        setTimeout(() => {
          button.textContent = 'Copy code';
          fitSoon();
        }, COPIED_MS),
      );
      fitSoon();
    },
    () => {
      button.textContent = 'Select and copy the code';
      fitSoon();
    },
  );
}

// --- The today line of the footers ---

export { todayText };

// Writes the today text into a footer line; fits the window when it changed.
export function showToday(line: HTMLElement, snapshot: Snapshot | null): void {
  if (setText(line, todayText(snapshot))) fitSoon();
}

// Shows or hides an element and fits the window when that changed.
export function reveal(element: HTMLElement, shown: boolean): void {
  if (setShown(element, shown)) fitSoon();
}
