// Playwright's side of the page harness: starts the harness process (the real
// core), opens the program's pages from it, and gives each page the shell's
// `window.__HARNWICK__` through an exposed binding, so that the page keeps
// its real policy and reaches nothing but the store's origin.
import { spawn, type ChildProcess } from 'node:child_process';
import { resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { test as base, type BrowserContext, type Page } from '@playwright/test';

const HARNESS =
  process.env.HARNWICK_PAGE_HARNESS ??
  resolve(import.meta.dirname, '../../build/plain/tests/page_harness');

// The window each page of the program is shown in.
const WINDOW_OF: Record<string, string> = {
  '/index.html': 'main',
  '/nudge.html': 'nudge',
  '/block.html': 'block',
};

export interface CommandResult {
  ok: boolean;
  value?: unknown;
  error?: unknown;
}

export interface RecordedCall {
  name: string;
  args: unknown;
  handled: boolean;
  reply: { ok: boolean; value: unknown } | null;
}

export interface CoreEvent {
  target: string;
  name: string;
  payload: unknown;
}

// What a page did that a test may want to forbid.
export interface Report {
  kind: 'policy' | 'foreign-request' | 'page-error' | 'console-error';
  detail: string;
}

export class ProgramPage {
  readonly reports: Report[] = [];
  readonly responses: { path: string; status: number; type: string }[] = [];

  constructor(
    readonly page: Page,
    readonly label: string,
  ) {}

  // The URL of the shared module, for tests that call it inside the page.
  async apiUrl(): Promise<string> {
    return this.page.evaluate(
      () => (document.querySelector('link[rel=modulepreload]') as HTMLLinkElement).href,
    );
  }
}

export class Harness {
  readonly pagesOrigin: string;
  private readonly controlOrigin: string;
  private readonly pages: ProgramPage[] = [];
  private eventCursor = 0;
  // Commands sent to the harness so far, by the tests and by the pages. The
  // harness logs each as it arrives, so a page's command that a click set off
  // can still be on its way when a test reads the log.
  private invokesSent = 0;
  private pumping: Promise<void> = Promise.resolve();

  constructor(
    readonly process: ChildProcess,
    ports: { pages: number; control: number },
  ) {
    this.pagesOrigin = `http://127.0.0.1:${ports.pages}`;
    this.controlOrigin = `http://127.0.0.1:${ports.control}`;
  }

  static async start(): Promise<Harness> {
    // The core keeps local time in the same zone as the pages (the config's
    // timezoneId), so that a test knows the local time of both.
    const child = spawn(HARNESS, [], {
      stdio: ['pipe', 'pipe', 'inherit'],
      env: { ...process.env, TZ: 'UTC' },
    });
    const firstLine = await new Promise<string>((resolveLine, reject) => {
      const lines = createInterface({ input: child.stdout });
      lines.once('line', (line) => resolveLine(line));
      child.once('error', reject);
      child.once('exit', (code) => reject(new Error(`page_harness exited with ${code}`)));
    });
    return new Harness(child, JSON.parse(firstLine) as { pages: number; control: number });
  }

  async stop(): Promise<void> {
    if (this.process.exitCode !== null) return;
    const exited = new Promise((done) => this.process.once('exit', done));
    this.process.kill('SIGTERM');
    await exited;
  }

  private async request(method: 'GET' | 'POST', route: string, body?: string): Promise<unknown> {
    const response = await fetch(this.controlOrigin + route, {
      method,
      ...(body === undefined ? {} : { body }),
    });
    const json: unknown = await response.json();
    if (!response.ok) throw new Error(`${route}: ${JSON.stringify(json)}`);
    return json;
  }

  // Moves the world, then hands the pages the events the core emitted.
  private async move(route: string, body: unknown): Promise<unknown> {
    const out = await this.request('POST', route, JSON.stringify(body));
    await this.pump();
    return out;
  }

  // A command as a page sends it: the argument object's JSON text as is.
  async invoke(name: string, argsJson = '{}'): Promise<CommandResult> {
    ++this.invokesSent;
    const out = (await this.request('POST', '/invoke', `${name}\n${argsJson}`)) as CommandResult;
    await this.pump();
    return out;
  }

  // The log of commands, read once every command sent so far has arrived.
  async calls(): Promise<RecordedCall[]> {
    type Log = {
      calls: {
        name: string;
        args_json: string;
        handled: boolean;
        reply: { ok: boolean; json: string } | null;
      }[];
    };
    let out = (await this.request('GET', '/calls')) as Log;
    while (out.calls.length < this.invokesSent) {
      await new Promise((next) => setTimeout(next, 10));
      out = (await this.request('GET', '/calls')) as Log;
    }
    return out.calls.map((c): RecordedCall => ({
      name: c.name,
      args: JSON.parse(c.args_json),
      handled: c.handled,
      reply: c.reply && { ok: c.reply.ok, value: JSON.parse(c.reply.json) },
    }));
  }

  async events(from = 0): Promise<CoreEvent[]> {
    return (await this.fetchEvents(from)).events;
  }

  emit(name: string, payload: unknown, target = '*') {
    return this.move('/emit', { target, name, payload });
  }
  foreground(sample: { window?: number; title: string; exe: string; pid?: number } | null) {
    return this.move('/foreground', sample);
  }
  idle(seconds: number) {
    return this.move('/idle', { seconds });
  }
  setClock(unixSeconds: number) {
    return this.move('/clock', { set: unixSeconds });
  }
  advanceClock(seconds: number) {
    return this.move('/clock', { advance: seconds });
  }
  // The user's startup entry, and whether the autostart service can change it.
  autostart(state: { enabled?: boolean; fail?: boolean }) {
    return this.move('/autostart', state);
  }
  // Another application holds `shortcut`: registering it fails.
  holdShortcutElsewhere(shortcut: string) {
    return this.move('/shortcut-elsewhere', { shortcut });
  }
  // `late`: seconds each round comes after its period, as on a busy machine.
  rounds(count = 1, late = 0) {
    return this.move('/rounds', { count, late });
  }
  // An update downloaded and held, as the updates thread does it; installing
  // it fails with `installError` when one is given.
  offerUpdate(version: string, installError: string | null = null) {
    return this.move('/update', { version, install_error: installError });
  }
  shell(): Promise<unknown> {
    return this.request('GET', '/shell');
  }

  // Waits until `page` is at rest: its queued frames run, its transitions and
  // animations played out, and what it sent meanwhile (the window's new size)
  // arrived here. Pictures and measurements of where things stand come after.
  // Not for a page whose manual clock is paused: its frames wait for the clock.
  async settle(page: Page): Promise<void> {
    await page.evaluate(async () => {
      const frame = () => new Promise((next) => requestAnimationFrame(next));
      for (;;) {
        await frame();
        await frame();
        const running = document
          .getAnimations()
          .filter((a) => a.playState === 'running' || a.pending);
        if (running.length === 0) return;
        await Promise.allSettled(running.map((a) => a.finished));
      }
    });
    await this.calls();
  }

  // Opens one of the program's pages in `context`, as the shell of `label`
  // would show it.
  async open(
    context: BrowserContext,
    path: string,
    label = WINDOW_OF[path] ?? 'main',
  ): Promise<ProgramPage> {
    const page = await context.newPage();
    const program = new ProgramPage(page, label);
    this.pages.push(program);

    // The binding first: the init script captures it as it starts.
    await page.exposeBinding('__harnwickInvoke', async (_source, name: string, argsJson: string) =>
      this.invoke(name, argsJson),
    );
    await page.exposeBinding('__harnwickReport', (_source, report: Report) => {
      program.reports.push(report);
    });
    await page.addInitScript(installShell);

    await page.route('**/*', (route) => {
      const url = new URL(route.request().url());
      if (url.origin === this.pagesOrigin) return route.continue();
      program.reports.push({ kind: 'foreign-request', detail: url.href });
      return route.abort();
    });
    page.on('response', (response) => {
      const url = new URL(response.url());
      if (url.origin !== this.pagesOrigin) return;
      program.responses.push({
        path: url.pathname,
        status: response.status(),
        type: response.headers()['content-type'] ?? '',
      });
    });
    page.on('pageerror', (error) =>
      program.reports.push({ kind: 'page-error', detail: error.message }),
    );
    page.on('console', (message) => {
      if (message.type() === 'error')
        program.reports.push({ kind: 'console-error', detail: message.text() });
    });

    await page.goto(this.pagesOrigin + path);
    await page.evaluate(() => document.fonts.ready.then(() => undefined));
    return program;
  }

  private async fetchEvents(from: number) {
    const out = (await this.request('GET', `/events?from=${from}`)) as {
      next: number;
      events: { target: string; name: string; payload_json: string }[];
    };
    return {
      next: out.next,
      events: out.events.map((e) => ({
        target: e.target,
        name: e.name,
        payload: JSON.parse(e.payload_json) as unknown,
      })),
    };
  }

  // Delivers every event not yet delivered to the pages of its target, in
  // the order the core emitted them. One pump at a time.
  pump(): Promise<void> {
    this.pumping = this.pumping.then(async () => {
      const { next, events } = await this.fetchEvents(this.eventCursor);
      this.eventCursor = next;
      for (const event of events) {
        for (const program of this.pages) {
          if (program.page.isClosed()) continue;
          if (event.target !== '*' && event.target !== program.label) continue;
          await program.page.evaluate(
            ([name, payload]) => {
              const deliver = (window as unknown as Record<symbol, unknown>)[
                Symbol.for('harnwick.deliver')
              ] as (name: string, payload: unknown) => void;
              deliver(name, payload);
            },
            [event.name, event.payload] as const,
          );
        }
      }
    });
    return this.pumping;
  }
}

// Runs in every page before its own scripts: the shell's page-side interface,
// frozen as every shell gives it, and the reports of policy violations.
function installShell(): void {
  const w = window as unknown as Record<string | symbol, unknown>;
  const invokeBinding = w['__harnwickInvoke'] as (
    name: string,
    argsJson: string,
  ) => Promise<{
    ok: boolean;
    value?: unknown;
    error?: unknown;
  }>;
  const report = w['__harnwickReport'] as (report: { kind: string; detail: string }) => void;
  const handlers = new Map<string, ((event: { payload: unknown }) => void)[]>();

  const shell = Object.freeze({
    invoke(command: string, args: unknown): Promise<unknown> {
      return invokeBinding(command, JSON.stringify(args ?? {})).then((result) =>
        result.ok ? result.value : Promise.reject(result.error),
      );
    },
    listen(event: string, handler: (event: { payload: unknown }) => void): void {
      const list = handlers.get(event) ?? [];
      list.push(handler);
      handlers.set(event, list);
    },
  });
  Object.defineProperty(window, '__HARNWICK__', {
    value: shell,
    writable: false,
    configurable: false,
    enumerable: false,
  });
  Object.defineProperty(window, Symbol.for('harnwick.deliver'), {
    value: (name: string, payload: unknown) => {
      for (const handler of handlers.get(name) ?? []) {
        try {
          handler({ payload });
        } catch (error) {
          // A failing handler is the page's fault: report it as the browser would.
          setTimeout(() => {
            throw error;
          });
        }
      }
    },
    writable: false,
    configurable: false,
    enumerable: false,
  });
  document.addEventListener('securitypolicyviolation', (event) => {
    report({
      kind: 'policy',
      detail: `${event.violatedDirective} refused ${event.blockedURI || 'inline'} ${event.sample}`,
    });
  });
}

// `harness`: a fresh core for every test, stopped after it.
export const test = base.extend<{ harness: Harness }>({
  harness: async ({}, use) => {
    const harness = await Harness.start();
    await use(harness);
    await harness.stop();
  },
});

export { expect } from '@playwright/test';
