// Window dragging by the regions a page marks with data-drag-region: a press
// of the main button there, outside any control inside the region, asks the
// shell to move the window with the pointer.
//
// What it calls when a press comes is taken now, before any script of the
// page could replace it, and the message with the key has no prototype (see
// ipc.js).
(() => {
  'use strict';
  const key = window.__HARNWICK_KEY__;
  const channel = window.webkit && window.webkit.messageHandlers &&
    window.webkit.messageHandlers.harnwick;
  if (typeof key !== 'string' || !channel) return;
  const uncurry = (method) => Function.prototype.call.bind(method);
  const getter = (type, name) => uncurry(Object.getOwnPropertyDescriptor(type.prototype, name).get);
  const post = uncurry(Function.prototype.bind)(channel.postMessage, channel);
  const stringify = JSON.stringify;
  const is_element = uncurry(Function.prototype[Symbol.hasInstance]);
  const ElementType = Element;
  const closest = uncurry(Element.prototype.closest);
  const contains = uncurry(Node.prototype.contains);
  const prevent_default = uncurry(Event.prototype.preventDefault);
  const target_of = getter(Event, 'target');
  const button_of = getter(MouseEvent, 'button');
  const controls = 'a[href], button, input, select, textarea, label, [contenteditable]';

  window.addEventListener('mousedown', (event) => {
    const target = target_of(event);
    if (button_of(event) !== 0 || !is_element(ElementType, target)) return;
    const region = closest(target, '[data-drag-region]');
    if (!region) return;
    const control = closest(target, controls);
    if (control && contains(region, control)) return;
    prevent_default(event);
    post(stringify({ __proto__: null, key, kind: 'drag' }));
  }, true);
})();
