// The settings view's lines that follow every state record: the extension's
// connection and the update.
import type { Snapshot } from '../../api';

export function extensionStatus(snapshot: Snapshot): { text: string; connected: boolean } {
  const { connected, browser } = snapshot.extension;
  if (!connected) return { text: 'Not connected', connected };
  if (browser === null) return { text: 'Connected', connected };
  const [first = '', ...rest] = browser;
  return { text: `Connected in ${first.toUpperCase()}${rest.join('')}`, connected };
}

export const UPDATE_QUIET = 'Harnwick checks for updates quietly once a day.';

export function updateText(snapshot: Snapshot): string {
  const version = snapshot.update_ready;
  if (version === null) return UPDATE_QUIET;
  if (snapshot.session !== null) {
    return `Version ${version} is ready. It installs after this session, when you restart.`;
  }
  return `Version ${version} is ready. Restart to apply.`;
}

// The custom entries as the text area holds them: one a line, each trimmed,
// empty lines left out.
export function customEntries(text: string): string[] {
  return text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '');
}
