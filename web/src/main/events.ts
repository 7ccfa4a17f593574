// What the main page does on its own: it loads by asking the core for its
// state, follows the "state", "toast" and "shortcut" events, and answers
// Escape by the view that shows.
import { commands, errorText, listen, type Snapshot } from '../api';
import { h } from './dom';
import { cancelConfirm } from './confirm';
import {
  applySnapshot,
  box,
  closeView,
  currentView,
  fitSoon,
  fitWindow,
  hasShownView,
  keepSnapshot,
  lastSnapshot,
  openView,
  showToast,
  showView,
  viewForSnapshot,
} from './frame';
import { fillTaskFromTaskBox, focusTaskField, taskFieldIsEmpty } from './setup/setup';

let loading = true;
const loadError = h('p', {
  id: 'load-error',
  class: 'load-error small',
  role: 'alert',
  hidden: true,
});
box.append(loadError);

// The first view the page shows, from the first Snapshot it has.
async function firstShow(snapshot: Snapshot): Promise<void> {
  loadError.hidden = true;
  if (!snapshot.onboarded) {
    keepSnapshot(snapshot);
    await openView('onboarding');
    return;
  }
  applySnapshot(snapshot);
  const view = viewForSnapshot(snapshot);
  showView(view);
  if (view === 'setup') focusTaskField(false);
}

export async function loadPage(): Promise<void> {
  let snapshot: Snapshot;
  try {
    snapshot = await commands.snapshot();
  } catch (failure) {
    // Nothing to show but why; the next "state" event shows the page.
    loading = false;
    loadError.textContent = errorText(failure);
    loadError.hidden = false;
    fitSoon(true);
    return;
  }
  // The reply came after any "state" kept meanwhile: it is the newest.
  await firstShow(snapshot);
  loading = false;
}

function onState(snapshot: Snapshot): void {
  if (hasShownView()) applySnapshot(snapshot);
  else if (loading) keepSnapshot(snapshot);
  else {
    // After a failed load: this Snapshot shows the page instead.
    loading = true;
    void firstShow(snapshot).finally(() => (loading = false));
  }
}

function onToast(text: string): void {
  const last = lastSnapshot();
  if (hasShownView() && currentView() !== 'session' && last) showView(viewForSnapshot(last));
  showToast(text);
}

async function onShortcut(): Promise<void> {
  const last = lastSnapshot();
  if (!hasShownView() || !last || !last.onboarded) return;
  if (last.session) {
    showView('session');
    return;
  }
  showView('setup');
  if (taskFieldIsEmpty()) await fillTaskFromTaskBox();
  focusTaskField(true);
}

// The page says it took the Escape it acts on. WebKitGTK hands a key that the
// page left alone back to GTK once the page has seen it; when the window was
// hidden meanwhile, GTK drops it, and WebKit then passes the next key of all
// by the page: the first key after the window comes back would be lost.
function onEscape(event: KeyboardEvent): void {
  if (event.key !== 'Escape' || event.defaultPrevented || event.isComposing) return;
  switch (currentView()) {
    case 'settings':
    case 'progress':
      event.preventDefault();
      closeView();
      break;
    case 'confirm':
      event.preventDefault();
      cancelConfirm();
      break;
    case 'onboarding':
      break;
    case 'setup':
    case 'session':
    case 'wrap':
      event.preventDefault();
      void commands.hide().catch(() => undefined);
      break;
  }
}

export function startPage(): void {
  listen<Snapshot>('state', ({ payload }) => onState(payload));
  listen<string>('toast', ({ payload }) => onToast(payload));
  listen<null>('shortcut', () => void onShortcut());
  window.addEventListener('keydown', onEscape);
  // The font changes every text's size; it may still be on its way when the
  // first view shows (fonts.ready alone can settle before anything asked for it).
  void document.fonts.ready.then(() => fitWindow());
  document.fonts.addEventListener('loadingdone', () => fitSoon());
  // And whatever else changes the box's height, whether or not anything
  // asked for a fit: WebKit can lay the text out again in the face that
  // arrived after the font events above have run their fit, and the window
  // would keep the height of the fallback face's lines.
  new ResizeObserver(() => fitSoon()).observe(box);
  void loadPage();
}
