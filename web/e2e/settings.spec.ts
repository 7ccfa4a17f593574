// The settings view against the real core: the loosening rules as a user
// meets them, the shortcut recorder, start with the system, quitting, and
// the lines that follow the state.
import type { BrowserContext, Locator } from '@playwright/test';
import { expect, test, type Harness, type ProgramPage } from './harness';
import {
  TASK,
  asTheWindow,
  callCount,
  invokeOk,
  onboard,
  saveSettings,
  startSession,
} from './world';

// The window as wide as it is made and as tall as it can grow.
test.use({ viewport: { width: 440, height: 900 } });

const LOCKED = 'Blocks are locked until this session ends. You can add blocks, not remove them.';

// Opened from the setup view; a session started afterwards leaves it open.
async function openSettings(harness: Harness, context: BrowserContext): Promise<ProgramPage> {
  const main = await harness.open(context, '/index.html');
  await main.page.getByRole('button', { name: 'Settings', exact: true }).click();
  await expect(main.page.locator('#view-settings')).toBeVisible();
  return main;
}

// How many lines the text of `locator` takes.
function lineCount(locator: Locator): Promise<number> {
  return locator.evaluate((element) => {
    const range = document.createRange();
    range.selectNodeContents(element);
    return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
  });
}

// Whether `locator` shows whole inside the settings view's scrolled area and
// the window.
function inSight(locator: Locator): Promise<boolean> {
  return locator.evaluate((element) => {
    const area = document.getElementById('view-settings')!.getBoundingClientRect();
    const r = element.getBoundingClientRect();
    return r.height > 0 && r.top >= area.top && r.bottom <= Math.min(area.bottom, innerHeight);
  });
}

async function stored(harness: Harness) {
  return ((await invokeOk(harness, 'get_settings')) as { settings: Record<string, unknown> })
    .settings as { blocks: { categories: string[]; custom: string[] } } & Record<string, unknown>;
}

async function storedShortcut(harness: Harness): Promise<string> {
  return ((await invokeOk(harness, 'get_snapshot')) as { shortcut: string }).shortcut;
}

function parts(main: ProgramPage) {
  const page = main.page;
  return {
    chip: (name: string) => page.locator('#settings-categories').getByRole('checkbox', { name }),
    custom: page.locator('#settings-custom'),
    save: page.locator('#settings-save'),
    message: page.locator('#settings-message'),
    lockNote: page.locator('#settings-lock-note'),
    shortcut: page.locator('#settings-shortcut'),
    turnOff: page.locator('#settings-shortcut-off'),
    shortcutMessage: page.locator('#settings-shortcut-message'),
    autostart: page.locator('#settings-autostart'),
  };
}

test('without a session every save goes through, loosening or not', async ({
  harness,
  context,
}) => {
  await onboard(harness);
  await saveSettings(harness, { blocks: { categories: ['social'], custom: ['reddit.com'] } });
  const before = await stored(harness);
  const main = await openSettings(harness, context);
  const { chip, custom, save, message, lockNote } = parts(main);
  await expect(lockNote).toBeHidden();
  await expect(chip('Social')).toHaveAttribute('aria-checked', 'true');
  await expect(custom).toHaveValue('reddit.com');

  // Nothing changed: the loaded settings go back as they came.
  let from = await callCount(harness);
  await save.click();
  await expect(message).toHaveText('Settings saved');
  await expect(message).toHaveClass(/ok/);
  const first = (await harness.calls()).slice(from).find((c) => c.name === 'save_settings');
  expect(first?.args).toEqual({ settings: before, confirm: null });

  // Unblocking and replacing an entry loosens, but no session runs.
  await chip('Social').click();
  await chip('Games').click();
  await custom.fill('  slack.exe  \n\n');
  await main.page.locator('#settings-app-action').selectOption('close');
  const settingsView = main.page.locator('#view-settings');
  await settingsView.getByText('Count video playing as active').click();
  // The schedule goes with them, from the same controls as the setup panel's.
  await settingsView.getByText('Start a session on these days').click();
  await main.page.locator('#settings-schedule-days').getByRole('checkbox', { name: 'Sat' }).click();
  await main.page.locator('#settings-schedule-time').fill('10:30');
  from = await callCount(harness);
  await save.click();
  await expect(message).toHaveText('Settings saved');
  expect(await stored(harness)).toEqual({
    ...before,
    blocks: { categories: ['games'], custom: ['slack.exe'] },
    blocked_app_action: 'close',
    count_media_active: !before['count_media_active'],
    schedule: { enabled: true, days: [0, 1, 2, 3, 4, 5], start_minute: 630, length_mins: 50 },
  });
  const saves = (await harness.calls()).slice(from).filter((c) => c.name === 'save_settings');
  expect(saves).toHaveLength(1);
  expect(main.reports).toEqual([]);
});

test('a locked session takes new blocks and refuses to drop one', async ({ harness, context }) => {
  await onboard(harness);
  await saveSettings(harness, { blocks: { categories: ['social'], custom: ['slack.exe'] } });
  const main = await openSettings(harness, context);
  await startSession(harness, { locked: true });
  // The view keeps to what it loaded: open it again to see the lock.
  await main.page.getByRole('button', { name: 'Done' }).click();
  await main.page.getByRole('button', { name: 'Settings', exact: true }).click();
  const { chip, custom, save, message, lockNote } = parts(main);
  await expect(lockNote).toHaveText('This session is locked. You can add blocks, not remove them.');

  // A category blocked at opening stays; one checked during this visit can go again.
  await chip('Social').click();
  await expect(chip('Social')).toHaveAttribute('aria-checked', 'true');
  await chip('News').click();
  await expect(chip('News')).toHaveAttribute('aria-checked', 'true');
  await chip('News').click();
  await expect(chip('News')).toHaveAttribute('aria-checked', 'false');

  // Adding is saved at once.
  await chip('Games').click();
  await custom.fill('slack.exe\nreddit.com');
  await save.click();
  await expect(message).toHaveText('Settings saved');
  expect((await stored(harness)).blocks).toEqual({
    categories: ['social', 'games'],
    custom: ['slack.exe', 'reddit.com'],
  });

  // Removing an entry is refused with the core's text, and nothing changes.
  await custom.fill('reddit.com');
  await save.click();
  await expect(message).toHaveText(LOCKED);
  await expect(message).toHaveClass(/error/);
  // The long refusal wraps beside the button, which keeps its one line.
  expect(await lineCount(save)).toBe(1);
  expect(await lineCount(message)).toBeGreaterThan(1);
  expect((await stored(harness)).blocks.custom).toEqual(['slack.exe', 'reddit.com']);
  await expect(main.page.locator('#view-settings')).toBeVisible();
  expect(main.reports).toEqual([]);
});

test('an unlocked session asks for the sentence before blocks go', async ({ harness, context }) => {
  await onboard(harness);
  await saveSettings(harness, { blocks: { categories: ['social'], custom: ['slack.exe'] } });
  const main = await openSettings(harness, context);
  await startSession(harness, { locked: false });
  const { custom, save, message } = parts(main);
  await expect(main.page.locator('#view-settings')).toBeVisible();

  const from = await callCount(harness);
  await custom.fill('');
  await save.click();
  await expect(main.page.locator('#view-confirm')).toBeVisible();
  await expect(main.page.locator('#confirm-title')).toHaveText('Loosen your blocks?');
  await expect(main.page.locator('#confirm-body')).toHaveText(
    'To remove blocks mid-session, type this sentence:',
  );
  const phrase = `I'm choosing to stop focusing on ${TASK}`;
  await expect(main.page.locator('#confirm-sentence')).toHaveText(phrase);
  await main.page.locator('#confirm-field').pressSequentially(phrase);
  await main.page.locator('#confirm-button').click();

  // Back where "Save settings" was pressed, the result in sight.
  await expect(main.page.locator('#view-settings')).toBeVisible();
  await expect(message).toHaveText('Settings saved');
  await expect.poll(() => inSight(message)).toBe(true);
  await expect(save).toBeFocused();
  expect((await stored(harness)).blocks.custom).toEqual([]);
  const saves = (await harness.calls()).slice(from).filter((c) => c.name === 'save_settings');
  expect(saves.map((c) => [(c.args as { confirm: unknown }).confirm, c.reply])).toEqual([
    [null, { ok: false, value: 'CONFIRM' }],
    [phrase, { ok: true, value: null }],
  ]);
  // Both carried the same settings.
  const settingsOf = (i: number) => (saves[i]?.args as { settings: object }).settings;
  expect(settingsOf(0)).toEqual(settingsOf(1));
  expect(main.reports).toEqual([]);
});

const NO_MODIFIER = "Add Ctrl, Alt or Shift so it doesn't get in the way of typing.";

test('the shortcut recorder: a combination, a key alone, Escape, one held elsewhere, off', async ({
  harness,
  context,
}) => {
  await onboard(harness);
  const main = await openSettings(harness, context);
  const { shortcut, turnOff, shortcutMessage } = parts(main);
  const keys = main.page.keyboard;
  await expect(shortcut).toHaveText('Ctrl + Alt + L');

  const from = await callCount(harness);
  await shortcut.click();
  await expect(shortcut).toHaveText('Press keys…');
  await expect(shortcut).toHaveClass(/recording/);
  await keys.press('Shift');
  await expect(shortcut).toHaveText('Press keys…');
  await keys.press('KeyK');
  await expect(shortcutMessage).toHaveText(NO_MODIFIER);
  await keys.press('Control+Alt+KeyK');
  await expect(shortcutMessage).toHaveText('Ctrl + Alt + K opens Harnwick');
  await expect(shortcutMessage).toHaveClass(/ok/);
  await expect(shortcut).toHaveText('Ctrl + Alt + K');
  await expect(shortcut).not.toHaveClass(/recording/);
  const sent = (await harness.calls()).slice(from).filter((c) => c.name === 'set_shortcut');
  expect(sent.map((c) => [c.args, c.reply])).toEqual([
    [{ shortcut: 'Ctrl+Alt+K' }, { ok: true, value: 'Ctrl+Alt+K' }],
  ]);
  expect(await storedShortcut(harness)).toBe('Ctrl+Alt+K');

  // Escape ends recording and leaves the view open; the recording's error
  // goes with it.
  await shortcut.click();
  await keys.press('KeyK');
  await expect(shortcutMessage).toHaveText(NO_MODIFIER);
  await keys.press('Escape');
  await expect(shortcut).toHaveText('Ctrl + Alt + K');
  await expect(shortcutMessage).toHaveText('');
  await expect(main.page.locator('#view-settings')).toBeVisible();
  // So does leaving the button.
  await shortcut.click();
  await keys.press('KeyK');
  await expect(shortcutMessage).toHaveText(NO_MODIFIER);
  await main.page.locator('#settings-custom').focus();
  await expect(shortcut).toHaveText('Ctrl + Alt + K');
  await expect(shortcutMessage).toHaveText('');

  // Another application has this one: the old shortcut stays.
  await harness.holdShortcutElsewhere('Ctrl+Shift+F5');
  await shortcut.click();
  await keys.press('Control+Shift+F5');
  await expect(shortcutMessage).toHaveText(
    'Ctrl+Shift+F5 is already used by another app. Try a different combination.',
  );
  await expect(shortcutMessage).toHaveClass(/error/);
  await expect(shortcut).toHaveText('Ctrl + Alt + K');

  // Space ends a shortcut too, and letting it go does not start recording again.
  await shortcut.click();
  await keys.press('Control+Alt+Space');
  await expect(shortcutMessage).toHaveText('Ctrl + Alt + Space opens Harnwick');
  await expect(shortcut).toHaveText('Ctrl + Alt + Space');

  // The button the user was on goes away: the keyboard stays in the section.
  await turnOff.click();
  await expect(shortcutMessage).toHaveText('Shortcut turned off');
  await expect(shortcut).toHaveText('Off');
  await expect(turnOff).toBeHidden();
  await expect(shortcut).toBeFocused();
  expect(await storedShortcut(harness)).toBe('');
  expect(main.reports).toEqual([]);
});

test('start with the system follows the service, and a failure puts it back', async ({
  harness,
  context,
}) => {
  await onboard(harness);
  await harness.autostart({ enabled: true });
  const main = await openSettings(harness, context);
  const { autostart, message } = parts(main);
  await expect(autostart).toBeChecked();

  await main.page.locator('#view-settings').getByText('Start with Windows').click();
  await expect(autostart).not.toBeChecked();
  expect(await invokeOk(harness, 'get_autostart')).toBe(false);

  await harness.autostart({ fail: true });
  const from = await callCount(harness);
  await main.page.locator('#view-settings').getByText('Start with Windows').click();
  const call = (await harness.calls()).slice(from).find((c) => c.name === 'set_autostart');
  expect(call).toMatchObject({ args: { enabled: true }, reply: { ok: false } });
  const refusal = call!.reply!.value as string;
  expect(refusal).toMatch(/^Couldn't change the startup setting: /);
  await expect(message).toHaveText(refusal);
  await expect(message).toHaveClass(/error/);
  await expect(autostart).not.toBeChecked();
  expect(main.reports).toEqual([]);
});

test('quitting is refused during a locked session', async ({ harness, context }) => {
  await onboard(harness);
  const main = await openSettings(harness, context);
  await startSession(harness, { locked: true });
  const from = await callCount(harness);
  await main.page.getByRole('button', { name: 'Quit' }).click();

  const call = (await harness.calls()).slice(from).find((c) => c.name === 'quit_app');
  const refusal = call!.reply!.value as string;
  expect(refusal).toMatch(/^Quitting is off until /);
  await expect(main.page.locator('#settings-message')).toHaveText(refusal);
  // The guard's toast takes the page to the session.
  await expect(main.page.locator('#view-session')).toBeVisible();
  await expect(main.page.locator('#toast')).toHaveText(refusal);
  expect(((await harness.shell()) as { exit_code: number | null }).exit_code).toBeNull();
  expect(main.reports).toEqual([]);
});

test('the extension, the update and the footer follow the state; the code copies', async ({
  harness,
  context,
}) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await onboard(harness);
  const main = await openSettings(harness, context);
  const page = main.page;
  const status = page.locator('#settings-extension-status');
  const update = page.locator('#settings-update');
  const install = page.locator('#settings-install');
  await expect(status).toHaveText('Not connected');
  await expect(update).toHaveText('Harnwick checks for updates quietly once a day.');
  await expect(install).toBeHidden();

  // The core's own record as a tab report changes it (the harness runs no bridge).
  const snapshot = (await invokeOk(harness, 'get_snapshot')) as Record<string, unknown>;
  await harness.emit('state', {
    ...snapshot,
    extension: { connected: true, browser: 'chrome' },
    today: { focus_secs: 1500, drift_secs: 0 },
  });
  await expect(status).toHaveText('Connected in Chrome');
  await expect(page.locator('#settings-extension .status-dot')).toHaveClass(/connected/);
  await expect(page.locator('#settings-today')).toHaveText('25m focused today');
  await expect(page.locator('#view-settings')).toBeVisible();

  // An update arrives; installing it fails, and the failure shows on the toast line.
  await harness.offerUpdate('0.5.0', 'The installer would not start.');
  await expect(update).toHaveText('Version 0.5.0 is ready. Restart to apply.');
  await expect(install).toBeEnabled();
  const from = await callCount(harness);
  await install.click();
  const call = (await harness.calls()).slice(from).find((c) => c.name === 'install_update');
  expect(call?.reply?.ok).toBe(false);
  await expect(page.locator('#toast')).toHaveText(call!.reply!.value as string);

  await startSession(harness);
  await expect(update).toHaveText(
    'Version 0.5.0 is ready. It installs after this session, when you restart.',
  );
  await expect(install).toBeDisabled();
  await expect(page.locator('#view-settings')).toBeVisible();

  const code = ((await invokeOk(harness, 'get_pairing')) as { code: string }).code;
  await expect(page.locator('#settings-code')).toHaveText(code);
  expect(code).toHaveLength(32);
  expect(await lineCount(page.locator('#settings-code'))).toBe(1);
  await page.getByRole('button', { name: 'Copy code' }).click();
  await expect(page.locator('#settings-copy')).toHaveText('Copied');
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(code);
  expect(main.reports).toEqual([]);
});

for (const scheme of ['dark', 'light'] as const) {
  test(`the settings view in the ${scheme} scheme`, async ({ harness, browser }, testInfo) => {
    await onboard(harness);
    await saveSettings(harness, { blocks: { categories: ['social'], custom: ['slack.exe'] } });
    const context = await browser.newContext({
      colorScheme: scheme,
      viewport: { width: 440, height: 400 },
    });
    const main = await openSettings(harness, context);
    const picture = (name: string) =>
      main.page.screenshot({
        path: testInfo.outputPath(`${name}-${scheme}.png`),
        omitBackground: true,
      });
    // Loosened during an unlocked session: back from the sentence.
    await startSession(harness, { locked: false });
    const phrase = `I'm choosing to stop focusing on ${TASK}`;
    await main.page.locator('#settings-custom').fill('');
    await main.page.locator('#settings-save').click();
    // The confirm view opens once the core has refused the save: typing
    // before it would go elsewhere and be cleared.
    await expect(main.page.locator('#confirm-field')).toBeFocused();
    await main.page.locator('#confirm-field').pressSequentially(phrase);
    await main.page.locator('#confirm-button').click();
    await expect(main.page.locator('#settings-message')).toHaveText('Settings saved');
    await harness.settle(main.page);
    await asTheWindow(harness, main.page);
    await picture('settings-loosened');

    // Opened again in a locked session.
    await invokeOk(harness, 'end_session', { confirm: phrase });
    await invokeOk(harness, 'dismiss_wrap');
    await saveSettings(harness, { blocks: { categories: ['social'], custom: ['slack.exe'] } });
    await startSession(harness, { locked: true });
    await main.page.getByRole('button', { name: 'Done' }).click();
    await main.page.getByRole('button', { name: 'Settings', exact: true }).click();
    await expect(main.page.locator('#view-settings')).toBeVisible();
    await harness.settle(main.page);
    await asTheWindow(harness, main.page);
    await picture('settings');
    await main.page.locator('#settings-shortcut').click();
    await main.page.locator('#view-settings').evaluate((e) => e.scrollTo(0, 10_000));
    await picture('settings-end');
    expect(main.reports).toEqual([]);
    await context.close();
  });
}
