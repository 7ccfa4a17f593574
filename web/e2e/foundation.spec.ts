// The pages' foundation against the real core: the pages load from the store
// under their policy, the font comes with them, calls reach the core with
// their arguments as the pages send them, and events reach their listeners.
import { expect, test, type ProgramPage } from './harness';

const PAGES = [
  { path: '/index.html', title: 'Harnwick', root: '#box' },
  { path: '/nudge.html', title: 'Still on task?', root: '#banner' },
  { path: '/block.html', title: 'Blocked during focus', root: '#wash' },
];

type Api = typeof import('../src/api');

// Runs `body` inside the page with the page's own shared module, as loaded
// from the store (Playwright hands the module over as the first argument).
async function withApi<T>(program: ProgramPage, body: (api: Api) => T | Promise<T>): Promise<T> {
  const url = await program.apiUrl();
  const api = await program.page.evaluateHandle(
    (moduleUrl) => import(moduleUrl) as Promise<Api>,
    url,
  );
  return api.evaluate(body);
}

test('every page loads from the store under its policy and asks for nothing elsewhere', async ({
  harness,
  context,
}) => {
  for (const { path, title, root } of PAGES) {
    const program = await harness.open(context, path);
    await expect(program.page).toHaveTitle(title);
    await expect(program.page.locator(root)).toBeAttached();
    // The shared style sheet is in force: the frame is transparent, the font is ours.
    const look = await program.page.evaluate(() => ({
      background: getComputedStyle(document.body).backgroundColor,
      font: getComputedStyle(document.body).fontFamily,
    }));
    expect(look.background).toBe('rgba(0, 0, 0, 0)');
    expect(look.font).toContain('Instrument Sans Variable');

    const types = Object.fromEntries(program.responses.map((r) => [r.path, r.type]));
    expect(types[path]).toBe('text/html');
    expect(Object.values(types).filter((t) => t === 'text/javascript').length).toBe(2);
    expect(Object.values(types).filter((t) => t === 'text/css').length).toBe(2);
    expect(program.responses.every((r) => r.status === 200)).toBe(true);
    expect(program.reports).toEqual([]);
  }
});

test('the policy is in force: inline script is refused and reported', async ({
  harness,
  context,
}) => {
  const program = await harness.open(context, '/index.html');
  const response = await program.page.request.get(harness.pagesOrigin + '/');
  expect(response.headers()['content-security-policy']).toContain("script-src 'self'");
  await program.page.evaluate(() => {
    const script = document.createElement('script');
    script.textContent = 'document.title = "changed"';
    document.head.append(script);
  });
  // The browser also says so on its console.
  await expect
    .poll(() => program.reports.filter((r) => r.kind === 'policy').map((r) => r.detail))
    .toEqual([expect.stringContaining('script-src')]);
  await expect(program.page).toHaveTitle('Harnwick');
});

test('the fonts render from the store, both subsets', async ({ harness, context }) => {
  const program = await harness.open(context, '/index.html');
  const faces = await program.page.evaluate(async () => {
    // Each subset is fetched only once text needs it (the main page draws
    // its text after its first reply, so not even Latin may be asked for yet).
    await document.fonts.load('16px "Instrument Sans Variable"', 'Harnwick');
    await document.fonts.load('16px "Instrument Sans Variable"', 'ĀŁőŽ');
    await document.fonts.ready;
    return {
      check: document.fonts.check('48px "Instrument Sans Variable"'),
      faces: [...document.fonts].map((face) => [face.family, face.status]),
    };
  });
  expect(faces.check).toBe(true);
  expect(faces.faces).toEqual([
    ['Instrument Sans Variable', 'loaded'],
    ['Instrument Sans Variable', 'loaded'],
  ]);
  const fonts = program.responses.filter((r) => r.path.endsWith('.woff2'));
  expect(fonts.map((f) => f.type)).toEqual(['application/font-woff', 'application/font-woff']);
  expect(program.reports).toEqual([]);
});

test('a command sent without its optional arguments carries them as null', async ({
  harness,
  context,
}) => {
  const program = await harness.open(context, '/index.html');
  await withApi(program, async (api) => {
    // What the core answers does not matter here, only what was sent.
    const settle = (call: Promise<unknown>) => call.catch(() => undefined);
    await settle(api.commands.end());
    await settle(api.commands.start('Write the report', null, false));
    await settle(api.commands.saveSettings({} as never));
    await settle(api.commands.snapshot());
  });
  // The page's own calls (its load, fitting its window) may come between these.
  const sent = new Set(['end_session', 'start_session', 'save_settings', 'get_snapshot']);
  const calls = (await harness.calls()).filter((c) => sent.has(c.name));
  const first = calls.findIndex((c) => c.name === 'end_session');
  expect(calls.slice(first).map((c) => [c.name, c.args])).toEqual([
    ['end_session', { confirm: null }],
    ['start_session', { task: 'Write the report', minutes: null, locked: false, options: null }],
    ['save_settings', { settings: {}, confirm: null }],
    ['get_snapshot', {}],
  ]);
});

test("the shell's own failure reaches the caller as its text", async ({ harness, context }) => {
  const program = await harness.open(context, '/index.html');
  const failure = await withApi(program, (api) =>
    api.invoke('get_snapshot ').then(
      () => 'answered',
      (error: unknown) => api.errorText(error),
    ),
  );
  expect(failure).toBe('Unknown command "get_snapshot "');
  const call = (await harness.calls()).find((c) => c.name === 'get_snapshot ');
  expect(call).toMatchObject({ handled: false, reply: { ok: false, value: failure } });
});

test('a refusal reaches the caller as its text', async ({ harness, context }) => {
  const program = await harness.open(context, '/index.html');
  const failure = await withApi(program, (api) =>
    api.commands.start('   ', 25, false).then(
      () => 'started',
      (error: unknown) => api.errorText(error),
    ),
  );
  expect(failure).toBe('Name your task to start.');
});

test('an event reaches the listeners of its target', async ({ harness, context }) => {
  const main = await harness.open(context, '/index.html');
  const nudge = await harness.open(context, '/nudge.html');
  for (const program of [main, nudge]) {
    await withApi(program, (api) => {
      const seen: unknown[] = [];
      (window as unknown as { seen: unknown[] }).seen = seen;
      api.listen('toast', (event) => seen.push(event));
      api.listen('nudge:show', (event) => seen.push(event));
    });
  }
  const seen = (program: ProgramPage) =>
    program.page.evaluate(() => (window as unknown as { seen: unknown[] }).seen);

  await harness.emit('toast', 'Quitting is off until 4:30 PM');
  expect(await seen(main)).toEqual([{ payload: 'Quitting is off until 4:30 PM' }]);
  expect(await seen(nudge)).toEqual([{ payload: 'Quitting is off until 4:30 PM' }]);

  const banner = { banner: { kind: 'drift' }, step: null, task: 'Write the report' };
  await harness.emit('nudge:show', banner, 'nudge');
  expect(await seen(main)).toHaveLength(1);
  expect((await seen(nudge)).at(-1)).toEqual({ payload: banner });
  // The nudge page's own subscription got it too.
  await expect(nudge.page.locator('#banner')).toHaveClass(/shown/);
  expect([...main.reports, ...nudge.reports]).toEqual([]);
});

test('the typed-sentence field takes only what is typed', async ({ harness, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  const program = await harness.open(context, '/index.html');
  await withApi(program, async (api) => {
    const sentence = document.createElement('p');
    sentence.id = 'sentence';
    const field = document.createElement('input');
    field.id = 'typed';
    const error = document.createElement('p');
    error.id = 'error';
    document.body.append(sentence, field, error);
    api.showSentence(sentence, "I'm stopping early.");
    api.guardTypedField(field, (text) => {
      error.textContent = text;
    });
    await navigator.clipboard.writeText("I'm stopping early.");
  });
  const field = program.page.locator('#typed');
  await expect(field).toHaveAttribute('autocomplete', 'off');
  await expect(field).toHaveAttribute('spellcheck', 'false');
  expect(
    await program.page.locator('#sentence').evaluate((e) => getComputedStyle(e).userSelect),
  ).toBe('none');

  await field.pressSequentially("I'm");
  await field.press('ControlOrMeta+V');
  await expect(field).toHaveValue("I'm");
  await expect(program.page.locator('#error')).toHaveText('Type it out. Pasting is off here.');

  await program.page.locator('#error').evaluate((e) => (e.textContent = ''));
  const dropped = await field.evaluate((input) => {
    const data = new DataTransfer();
    data.setData('text/plain', ' stopping');
    return input.dispatchEvent(new DragEvent('drop', { dataTransfer: data, cancelable: true }));
  });
  expect(dropped).toBe(false);
  await expect(program.page.locator('#error')).toHaveText('Type it out. Pasting is off here.');

  // A replacement (an autocorrection) is cancelled without a word.
  await program.page.locator('#error').evaluate((e) => (e.textContent = ''));
  const replaced = await field.evaluate((input) =>
    input.dispatchEvent(
      new InputEvent('beforeinput', {
        inputType: 'insertReplacementText',
        data: 'I am',
        cancelable: true,
      }),
    ),
  );
  expect(replaced).toBe(false);
  await expect(program.page.locator('#error')).toHaveText('');
  await expect(field).toHaveValue("I'm");
});
