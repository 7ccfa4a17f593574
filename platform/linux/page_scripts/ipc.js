// The page side of the shell's bridge: the frozen window.__HARNWICK__ with
// invoke and listen, and the entry through which the shell hands back
// replies and events. It runs before any script of the page and is the last
// of the shell's scripts: it takes the process key the shell set for them
// and removes it, so that the page's own scripts never see it.
(() => {
  'use strict';
  const key = window.__HARNWICK_KEY__;
  delete window.__HARNWICK_KEY__;
  const channel = window.webkit && window.webkit.messageHandlers &&
    window.webkit.messageHandlers.harnwick;
  if (typeof key !== 'string' || !channel) return;
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  // Replies carry this document's mark, so that a reply meant for a page
  // that has since been reloaded never settles a call of the new one.
  const doc = Array.from(crypto.getRandomValues(new Uint32Array(4)), (n) => n.toString(16)).join('');
  const pending = new Map();
  const listeners = new Map();
  let next = 1;

  const send = (message) => post(stringify(Object.assign({ key }, message)));

  const invoke = (command, args) => new Promise((resolve, reject) => {
    let text;
    try {
      text = stringify(args === undefined ? {} : args);
    } catch (error) {
      reject(String(error));
      return;
    }
    const id = next++;
    pending.set(id, { resolve, reject });
    send({ kind: 'invoke', doc, id, command: String(command), args: text });
  });

  const listen = (event, handler) => {
    const name = String(event);
    if (typeof handler !== 'function') throw new TypeError('listen needs a function');
    let set = listeners.get(name);
    if (!set) listeners.set(name, (set = new Set()));
    const entry = { handler };
    set.add(entry);
    return () => set.delete(entry);
  };

  const deliver = Object.freeze({
    reply(mark, id, ok, text) {
      if (mark !== doc) return;
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      const value = parse(text);
      if (ok) call.resolve(value);
      else call.reject(value);
    },
    event(name, text) {
      const set = listeners.get(name);
      if (!set || set.size === 0) return;
      const payload = parse(text);
      for (const { handler } of Array.from(set)) {
        try {
          handler({ event: name, payload });
        } catch (error) {
          console.error(error);
        }
      }
    },
  });

  const fixed = { writable: false, enumerable: false, configurable: false };
  Object.defineProperty(window, '__HARNWICK__',
    Object.assign({ value: Object.freeze({ invoke, listen }) }, fixed));
  Object.defineProperty(window, '__HARNWICK_IPC__', Object.assign({ value: deliver }, fixed));

  // Module scripts have run by DOMContentLoaded, so the page's subscriptions
  // exist: from here on the shell may send events.
  const ready = () => send({ kind: 'ready' });
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', ready, { once: true });
  } else {
    ready();
  }
})();
