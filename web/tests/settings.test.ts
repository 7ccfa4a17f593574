import { describe, expect, test } from 'vitest';
import type { Snapshot } from '../src/api';
import { keyName, recordKey, shortcutDisplay, shortcutSaved } from '../src/main/settings/shortcut';
import { customEntries, extensionStatus, updateText } from '../src/main/settings/texts';

describe('the shortcut recorder', () => {
  test.each([
    ['KeyA', 'A'],
    ['KeyZ', 'Z'],
    ['Digit0', '0'],
    ['Digit9', '9'],
    ['F1', 'F1'],
    ['F12', 'F12'],
    ['F24', 'F24'],
    ['Space', 'Space'],
    ['Enter', 'Enter'],
    ['Backquote', '`'],
    ['Slash', '/'],
    ['Period', '.'],
    ['Comma', ','],
    ['Semicolon', ';'],
    ['Minus', '-'],
    ['Equal', '='],
  ])('%s is named %s', (code, name) => {
    expect(keyName(code)).toBe(name);
  });

  test.each([
    'ShiftLeft',
    'ControlRight',
    'AltLeft',
    'MetaLeft',
    'Tab',
    'Numpad1',
    'ArrowUp',
    'F',
    'F100',
    'Quote',
  ])('%s gives no name', (code) => {
    expect(keyName(code)).toBeNull();
  });

  const keys = (code: string, held: string[] = []) => ({
    code,
    ctrlKey: held.includes('ctrl'),
    altKey: held.includes('alt'),
    shiftKey: held.includes('shift'),
    metaKey: held.includes('meta'),
  });

  test('modifiers come in their order, then the key', () => {
    expect(recordKey(keys('KeyK', ['alt', 'ctrl']))).toEqual({
      kind: 'shortcut',
      text: 'Ctrl+Alt+K',
    });
    expect(recordKey(keys('F5', ['meta', 'shift', 'ctrl']))).toEqual({
      kind: 'shortcut',
      text: 'Ctrl+Shift+Super+F5',
    });
  });

  test('a key alone asks for a modifier; a modifier alone is not yet a shortcut', () => {
    expect(recordKey(keys('KeyK'))).toEqual({ kind: 'no-modifier' });
    expect(recordKey(keys('ShiftLeft', ['shift']))).toEqual({ kind: 'nothing' });
  });

  test.each([
    ['Ctrl+Alt+L', 'Ctrl + Alt + L', 'Ctrl + Alt + L opens Harnwick'],
    [' Ctrl +Shift+ F5', 'Ctrl + Shift + F5', 'Ctrl + Shift + F5 opens Harnwick'],
    ['', 'Off', 'Shortcut turned off'],
  ])('%j reads %j', (text, display, saved) => {
    expect(shortcutDisplay(text)).toBe(display);
    expect(shortcutSaved(text)).toBe(saved);
  });
});

describe('the lines that follow the state', () => {
  const snapshot = (over: Partial<Snapshot>) =>
    ({
      session: null,
      extension: { connected: false, browser: null },
      update_ready: null,
      ...over,
    }) as Snapshot;

  test.each([
    [{ connected: false, browser: 'chrome' }, 'Not connected'],
    [{ connected: true, browser: null }, 'Connected'],
    [{ connected: true, browser: 'chrome' }, 'Connected in Chrome'],
    [{ connected: true, browser: 'édge' }, 'Connected in Édge'],
  ])('%j reads %s', (extension, text) => {
    expect(extensionStatus(snapshot({ extension })).text).toBe(text);
  });

  test('the update text', () => {
    expect(updateText(snapshot({}))).toBe('Harnwick checks for updates quietly once a day.');
    expect(updateText(snapshot({ update_ready: '0.5.0' }))).toBe(
      'Version 0.5.0 is ready. Restart to apply.',
    );
    expect(updateText(snapshot({ update_ready: '0.5.0', session: {} as never }))).toBe(
      'Version 0.5.0 is ready. It installs after this session, when you restart.',
    );
  });

  test('custom entries are the trimmed lines that hold something', () => {
    expect(customEntries('  slack.exe  \n\n\r\n reddit.com\r\n')).toEqual([
      'slack.exe',
      'reddit.com',
    ]);
  });
});
