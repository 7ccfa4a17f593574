// Links that ask for a new window (target "_blank", or a click with Ctrl or
// Shift held) open in the desktop's default handler when they are web, mail
// or telephone addresses; nothing else is opened, and none of them replaces
// the page.
//
// The build puts these lines after prelude.js, whose names they use.

const Address = URL;
const construct = Reflect.construct;
const closest = uncurry(Element.prototype.closest);
const attribute = uncurry(Element.prototype.getAttribute);
const lower = uncurry(String.prototype.toLowerCase);
const prevent_default = uncurry(Event.prototype.preventDefault);
const target_of = getter(Event, 'target');
const prevented = getter(Event, 'defaultPrevented');
const button_of = getter(MouseEvent, 'button');
const ctrl_held = getter(MouseEvent, 'ctrlKey');
const shift_held = getter(MouseEvent, 'shiftKey');
const base_of = getter(Node, 'baseURI');
const href_of = getter(URL, 'href');
const protocol_of = getter(URL, 'protocol');
const schemes = { __proto__: null, 'http:': true, 'https:': true, 'mailto:': true, 'tel:': true };

window.addEventListener('click', (event) => {
  const target = target_of(event);
  if (prevented(event) || button_of(event) !== 0 || !is_element(ElementType, target)) return;
  const link = closest(target, 'a[href]');
  if (!link) return;
  const blank = lower(attribute(link, 'target') || '') === '_blank';
  if (!blank && !ctrl_held(event) && !shift_held(event)) return;
  prevent_default(event);
  let url;
  try {
    url = construct(Address, [attribute(link, 'href'), base_of(document)]);
  } catch {
    return;
  }
  if (schemes[protocol_of(url)] === true) {
    post(stringify({ __proto__: null, key, kind: 'open', url: href_of(url) }));
  }
});
