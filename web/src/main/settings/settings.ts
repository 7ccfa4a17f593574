// The settings view: blocks, schedule and media are saved together with
// "Save settings"; start with Windows and the shortcut take effect at once.
// It also shows the extension's connection and pairing code, the update,
// and offers Quit. It is filled from the store each time it opens.
import {
  CONFIRM,
  commands,
  errorText,
  type Settings,
  type SettingsView,
  type Snapshot,
} from '../../api';
import { codeBox, showCode, toggle } from '../controls';
import { dragRegion, h, scrollWithin, setText } from '../dom';
import {
  clearMessage,
  closeView,
  copyCode,
  fitSoon,
  lastSnapshot,
  messageLine,
  registerView,
  reveal,
  setLastSettingsView,
  showMessage,
  showToast,
  showToday,
  showView,
} from '../frame';
import { openConfirm } from '../confirm';
import { blocksSection, fillBlocks, readBlocks } from './blocks';
import { clearShortcutMessage, shortcutSection, showShortcut } from './recorder';
import { fillSchedule, readSchedule, scheduleSection } from './schedule';
import { UPDATE_QUIET, extensionStatus, updateText } from './texts';
import './settings.css';

// A small button of a kind ("quiet", "soft").
const small = (id: string, kind: string, text: string) =>
  h('button', { id, type: 'button', class: `${kind} small-button` }, text);

const done = small('settings-done', 'quiet', 'Done');

const media = toggle('Count video playing as active', {
  id: 'settings-media',
  hint: "Video or music playing keeps the timer running when you're not typing.",
});
const autostart = toggle('Start with Windows', { id: 'settings-autostart' });
const workSection = h(
  'section',
  { class: 'settings-section', 'aria-labelledby': 'settings-work-title' },
  h('h3', { id: 'settings-work-title', class: 'section-title' }, 'While you work'),
  media.row,
  autostart.row,
);

const save = h('button', { id: 'settings-save', type: 'button', class: 'soft' }, 'Save settings');
const message = messageLine('settings-message');
const saveRow = h('div', { class: 'save-row' }, save, message);

const extensionDot = h('span', { class: 'status-dot' });
const extensionText = h('span', { id: 'settings-extension-status' }, 'Not connected');
const code = codeBox('settings-code');
const copy = small('settings-copy', 'soft', 'Copy code');
const extensionSection = h(
  'section',
  { class: 'settings-section', 'aria-labelledby': 'settings-extension-title' },
  h('h3', { id: 'settings-extension-title', class: 'section-title' }, 'Browser extension'),
  h('p', { class: 'status-pill small', id: 'settings-extension' }, extensionDot, extensionText),
  h('p', { class: 'small muted' }, 'Paste this pairing code into the Harnwick extension.'),
  h('div', { class: 'code-row' }, code, copy),
);

const updateLine = h('p', { id: 'settings-update', class: 'small muted' }, UPDATE_QUIET);
const install = small('settings-install', 'soft', 'Restart to update');
const installRow = h('div', { class: 'update-row', hidden: true }, install);
const updatesSection = h(
  'section',
  { class: 'settings-section', 'aria-labelledby': 'settings-updates-title' },
  h('h3', { id: 'settings-updates-title', class: 'section-title' }, 'Updates'),
  updateLine,
  installRow,
);

const today = h('p', { id: 'settings-today', class: 'small muted' }, 'Nothing focused yet today');
const quit = small('settings-quit', 'quiet', 'Quit');

const element = h(
  'section',
  { id: 'view-settings', class: 'view settings scroller', 'aria-labelledby': 'settings-title' },
  dragRegion(
    h(
      'div',
      { class: 'top-line' },
      dragRegion(h('h2', { id: 'settings-title', class: 'view-title' }, 'Settings')),
      done,
    ),
  ),
  blocksSection,
  scheduleSection,
  workSection,
  saveRow,
  shortcutSection,
  extensionSection,
  updatesSection,
  h('footer', { class: 'settings-footer' }, today, quit),
);

// The SettingsView loaded when the view opened, with the settings as last saved.
let loaded: SettingsView | null = null;

async function open(show: () => boolean): Promise<void> {
  clearMessage(message);
  clearShortcutMessage();
  try {
    const [view, pairing, startsWithSystem] = await Promise.all([
      commands.settings(),
      commands.pairing(),
      commands.getAutostart(),
    ]);
    loaded = view;
    setLastSettingsView(view);
    fillBlocks(view);
    media.input.checked = view.settings.count_media_active;
    autostart.input.checked = startsWithSystem;
    showCode(code, pairing.code);
    showShortcut(view.settings.shortcut);
    fillSchedule(view.settings.schedule);
  } catch (failure) {
    showMessage(message, errorText(failure), false);
  }
  // Filled anew, the view starts at its top: a view hidden and shown again
  // may keep the scroll it had.
  if (show()) element.scrollTop = 0;
}

function edited(from: Settings): Settings {
  return {
    ...from,
    ...readBlocks(),
    count_media_active: media.input.checked,
    schedule: readSchedule() ?? from.schedule,
  };
}

function saved(view: SettingsView, settings: Settings): void {
  loaded = { ...view, settings };
  setLastSettingsView(loaded);
  showMessage(message, 'Settings saved', true);
}

async function saveSettings(): Promise<void> {
  const view = loaded;
  if (!view) return;
  const settings = edited(view.settings);
  try {
    await commands.saveSettings(settings, null);
  } catch (failure) {
    const text = errorText(failure);
    const phrase = lastSnapshot()?.stop_phrase ?? null;
    if (text === CONFIRM && phrase !== null) {
      // Hidden behind the confirm view, the view forgets how far it was
      // scrolled: it comes back where the user pressed "Save settings".
      const scrolled = element.scrollTop;
      openConfirm('settings', phrase, async (typed) => {
        await commands.saveSettings(settings, typed);
        showView('settings');
        element.scrollTop = scrolled;
        save.focus({ preventScroll: true });
        saved(view, settings);
        scrollWithin(element, saveRow);
      });
      return;
    }
    showMessage(message, text, false);
    return;
  }
  saved(view, settings);
}

async function changeAutostart(): Promise<void> {
  const wanted = autostart.input.checked;
  try {
    autostart.input.checked = await commands.setAutostart(wanted);
  } catch (failure) {
    autostart.input.checked = !wanted;
    showMessage(message, errorText(failure), false);
  }
}

async function quitApp(): Promise<void> {
  try {
    await commands.quit();
  } catch (failure) {
    showMessage(message, errorText(failure), false);
  }
}

function refresh(snapshot: Snapshot): void {
  showToday(today, snapshot);
  const status = extensionStatus(snapshot);
  let changed = setText(extensionText, status.text);
  extensionDot.classList.toggle('connected', status.connected);
  changed = setText(updateLine, updateText(snapshot)) || changed;
  reveal(installRow, snapshot.update_ready !== null);
  install.disabled = snapshot.session !== null;
  if (changed) fitSoon();
}

async function installUpdate(): Promise<void> {
  try {
    await commands.installUpdate();
  } catch (failure) {
    showToast(errorText(failure));
  }
}

done.addEventListener('click', closeView);
save.addEventListener('click', () => void saveSettings());
autostart.input.addEventListener('change', () => void changeAutostart());
copy.addEventListener('click', () => copyCode(code.textContent ?? '', copy));
install.addEventListener('click', () => void installUpdate());
quit.addEventListener('click', () => void quitApp());

registerView('settings', { element, open, refresh });
