// Window dragging by the regions a page marks with data-drag-region: a press
// of the main button there, outside any control inside the region, asks the
// shell to move the window with the pointer.
(() => {
  'use strict';
  const key = window.__HARNWICK_KEY__;
  const channel = window.webkit && window.webkit.messageHandlers &&
    window.webkit.messageHandlers.harnwick;
  if (typeof key !== 'string' || !channel) return;
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const controls = 'a[href], button, input, select, textarea, label, [contenteditable]';

  window.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    const region = event.target.closest('[data-drag-region]');
    if (!region) return;
    const control = event.target.closest(controls);
    if (control && region.contains(control)) return;
    event.preventDefault();
    post(stringify({ key, kind: 'drag' }));
  }, true);
})();
