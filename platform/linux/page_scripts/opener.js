// Links that ask for a new window (target "_blank", or a click with Ctrl or
// Shift held) open in the desktop's default handler when they are web, mail
// or telephone addresses; nothing else is opened, and none of them replaces
// the page.
(() => {
  'use strict';
  const key = window.__HARNWICK_KEY__;
  const channel = window.webkit && window.webkit.messageHandlers &&
    window.webkit.messageHandlers.harnwick;
  if (typeof key !== 'string' || !channel) return;
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const schemes = new Set(['http:', 'https:', 'mailto:', 'tel:']);

  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || !(event.target instanceof Element)) return;
    const link = event.target.closest('a[href]');
    if (!link) return;
    const blank = (link.getAttribute('target') || '').toLowerCase() === '_blank';
    if (!blank && !event.ctrlKey && !event.shiftKey) return;
    event.preventDefault();
    let url;
    try {
      url = new URL(link.getAttribute('href'), document.baseURI);
    } catch {
      return;
    }
    if (schemes.has(url.protocol)) post(stringify({ key, kind: 'open', url: url.href }));
  });
})();
