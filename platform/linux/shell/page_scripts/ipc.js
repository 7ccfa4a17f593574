// The page side of the shell's bridge: the frozen window.__HARNWICK__ with
// invoke and listen, and the entry through which the shell hands back
// replies and events. It is the last of the shell's scripts: the one whose
// prelude removes the key.
//
// The build puts these lines after prelude.js, whose names they use.

const parse = JSON.parse;
const text_of = String;
const Waiting = Promise;
const freeze = Object.freeze;
const map_get = uncurry(Map.prototype.get);
const map_set = uncurry(Map.prototype.set);
const map_delete = uncurry(Map.prototype.delete);
const set_add = uncurry(Set.prototype.add);
const set_delete = uncurry(Set.prototype.delete);
const set_for_each = uncurry(Set.prototype.forEach);
const set_size = getter(Set, 'size');
const NewSet = Set;
const Refusal = TypeError;
const log_error = uncurry(Function.prototype.bind)(console.error, console);

// Replies carry this document's mark, so that a reply meant for a page
// that has since been reloaded never settles a call of the new one.
const doc = Array.from(crypto.getRandomValues(new Uint32Array(4)), (n) => n.toString(16)).join('');
const pending = new Map();
const listeners = new Map();
let next = 1;

const invoke = (command, args) => new Waiting((resolve, reject) => {
  let text;
  try {
    text = stringify(args === undefined ? {} : args);
  } catch (error) {
    reject(text_of(error));
    return;
  }
  // A function, a symbol or a toJSON that gives nothing has no JSON text:
  // the shell would refuse the message and the call would never settle.
  if (typeof text !== 'string') {
    reject('TypeError: invoke needs arguments that JSON can write');
    return;
  }
  // The page's own values become texts before the key is near them.
  const name = text_of(command);
  const id = next++;
  map_set(pending, id, { __proto__: null, resolve, reject });
  post(stringify({ __proto__: null, key, kind: 'invoke', doc, id, command: name, args: text }));
});

const listen = (event, handler) => {
  const name = text_of(event);
  if (typeof handler !== 'function') throw new Refusal('listen needs a function');
  let set = map_get(listeners, name);
  if (!set) map_set(listeners, name, (set = new NewSet()));
  const entry = { __proto__: null, handler };
  set_add(set, entry);
  return () => set_delete(set, entry);
};

const deliver = freeze({
  __proto__: null,
  reply(mark, id, ok, text) {
    if (mark !== doc) return;
    const call = map_get(pending, id);
    if (!call) return;
    map_delete(pending, id);
    const value = parse(text);
    if (ok) call.resolve(value);
    else call.reject(value);
  },
  event(name, text) {
    const set = map_get(listeners, name);
    if (!set || set_size(set) === 0) return;
    const payload = parse(text);
    // The handlers of now: one that subscribes or unsubscribes others
    // changes the next event's, not this one's.
    const now = new NewSet();
    set_for_each(set, (entry) => set_add(now, entry));
    set_for_each(now, (entry) => {
      try {
        entry.handler({ event: name, payload });
      } catch (error) {
        log_error(error);
      }
    });
  },
});

const fixed = { writable: false, enumerable: false, configurable: false };
Object.defineProperty(window, '__HARNWICK__',
  Object.assign({ value: freeze({ invoke, listen }) }, fixed));
Object.defineProperty(window, '__HARNWICK_IPC__', Object.assign({ value: deliver }, fixed));

// Module scripts have run by DOMContentLoaded, so the page's subscriptions
// exist: from here on the shell may send events.
const ready = () => post(stringify({ __proto__: null, key, kind: 'ready' }));
if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', ready, { once: true });
} else {
  ready();
}
