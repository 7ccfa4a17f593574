// The keyboard for a control that records key combinations: while the
// element that has the focus carries data-grab-keyboard and the page has the
// keyboard, the shell holds the keyboard for the window, so that a
// combination another program holds as its own shortcut comes to the page
// rather than to that program. The shell lets go when the page says so, and
// by itself when the window hides or a click lands outside it.
//
// The build puts these lines after prelude.js, whose names they use.

const matches = uncurry(Element.prototype.matches);
const active_of = getter(Document, 'activeElement');
const has_focus = uncurry(Document.prototype.hasFocus);
const observe = uncurry(MutationObserver.prototype.observe);
const Observer = MutationObserver;
const queue = queueMicrotask;
const page = document;
let held = false;

const update = () => {
  const active = active_of(page);
  const wanted = has_focus(page) && is_element(ElementType, active) &&
    matches(active, '[data-grab-keyboard]');
  if (wanted === held) return;
  held = wanted;
  post(stringify({ __proto__: null, key, kind: 'keyboard', grab: wanted }));
};
// While focus moves the element that had it is still the active one: the
// new one is known once the move is over.
const soon = () => queue(update);

window.addEventListener('focusin', soon, true);
window.addEventListener('focusout', soon, true);
window.addEventListener('focus', soon);
window.addEventListener('blur', soon);
observe(new Observer(soon), page,
  { attributes: true, attributeFilter: ['data-grab-keyboard'], subtree: true });
