// The shortcut recorder's rules: which physical key gives which name, which
// modifiers count and in what order, and how a stored shortcut reads.

// The keys a shortcut may end with, by their physical code.
const NAMED_KEYS: Record<string, string> = {
  Space: 'Space',
  Enter: 'Enter',
  Backquote: '`',
  Slash: '/',
  Period: '.',
  Comma: ',',
  Semicolon: ';',
  Minus: '-',
  Equal: '=',
};

// The name of the key from its physical code, or null for a key that cannot
// end a shortcut (the modifiers alone among them).
export function keyName(code: string): string | null {
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1];
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return digit[1];
  if (/^F[1-9][0-9]?$/.test(code)) return code;
  return NAMED_KEYS[code] ?? null;
}

export interface HeldKeys {
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

export type Recorded =
  { kind: 'nothing' } | { kind: 'no-modifier' } | { kind: 'shortcut'; text: string };

export const NO_MODIFIER = "Add Ctrl, Alt or Shift so it doesn't get in the way of typing.";

// What one key press while recording makes of the shortcut.
export function recordKey(keys: HeldKeys): Recorded {
  const key = keyName(keys.code);
  if (key === null) return { kind: 'nothing' };
  const modifiers = [
    keys.ctrlKey && 'Ctrl',
    keys.altKey && 'Alt',
    keys.shiftKey && 'Shift',
    keys.metaKey && 'Super',
  ].filter((m): m is string => m !== false);
  if (modifiers.length === 0) return { kind: 'no-modifier' };
  return { kind: 'shortcut', text: [...modifiers, key].join('+') };
}

// "Ctrl+Alt+L" reads "Ctrl + Alt + L"; no shortcut reads "Off".
export function shortcutDisplay(text: string): string {
  if (text === '') return 'Off';
  return text
    .split('+')
    .map((part) => part.trim())
    .join(' + ');
}

export function shortcutSaved(text: string): string {
  return text === '' ? 'Shortcut turned off' : `${shortcutDisplay(text)} opens Harnwick`;
}
