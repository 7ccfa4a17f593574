// Window dragging by the regions a page marks with data-drag-region: a press
// of the main button there, outside any control inside the region, asks the
// shell to move the window with the pointer.
//
// The build puts these lines after prelude.js, whose names they use.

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
