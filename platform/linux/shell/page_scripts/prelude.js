// The opening that every script of the shell's shares. The build puts each
// script together (page_scripts.cmake): this, then the script's own lines,
// in one function that runs as the page starts, before any script of the
// page's.
//
// It takes the process key the shell set for its scripts and the bridge's
// channel, and stops where either is missing. The last of the scripts also
// removes the key, so that the page's own scripts never see it. Once the
// page's scripts run they may replace any built-in, so everything a script
// calls later is taken now: methods through `uncurry`, never looked up on
// their objects then. The messages that hold the key are made without a
// prototype and hold only texts and numbers, so that nothing of the page's
// (a toJSON, a getter, a setter) is reached on their way out.
'use strict';
const key = window.__HARNWICK_KEY__;
@HARNWICK_TAKE_KEY@
const channel = window.webkit && window.webkit.messageHandlers &&
  window.webkit.messageHandlers.harnwick;
if (typeof key !== 'string' || !channel) return;
// uncurry(f)(self, ...args) is f.call(self, ...args) with the original call.
const uncurry = (method) => Function.prototype.call.bind(method);
const getter = (type, name) => uncurry(Object.getOwnPropertyDescriptor(type.prototype, name).get);
const post = uncurry(Function.prototype.bind)(channel.postMessage, channel);
const stringify = JSON.stringify;
const is_element = uncurry(Function.prototype[Symbol.hasInstance]);
const ElementType = Element;
