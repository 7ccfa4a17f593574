// Calls to the core and its events. The shell gives every page the same
// frozen `window.__HARNWICK__`; nothing here knows which shell it is.

export interface ShellEvent<T = unknown> {
  payload: T;
}

export interface ShellBridge {
  // Resolves with the command's reply, rejects with its error value.
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent) => void): unknown;
}

declare global {
  interface Window {
    readonly __HARNWICK__: ShellBridge;
  }
}

// Sends `command` with its argument object. A page opened without its shell
// gets a failure like any other, not an exception.
export function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return window.__HARNWICK__.invoke(command, args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

export function listen<T>(event: string, handler: (event: ShellEvent<T>) => void): void {
  window.__HARNWICK__.listen(event, handler as (event: ShellEvent) => void);
}

// A failure as the pages show it: the core's error text unchanged.
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
