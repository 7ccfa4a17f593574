// Typing a time into a time field. WebKitGTK keeps the digits typed in the
// part of the field that has the focus: the hour never hands over to the
// minutes, and "0731" typed gives 23:00 where other engines give 07:31.
//
// So from the moment a time field gets the keyboard (which puts WebKit in
// its hour), the digits typed are this script's: it writes the hour, moves
// on to the minutes once the hour is whole, as other engines do, and writes
// them. WebKit only shows where the typing is: when the hour is whole the
// shell presses the Right arrow key in the view, which takes the field's own
// focus to its minutes. A click in the field (the pointer picks the part) or
// any other key gives the typing back to WebKit, from the part it is in.
//
// The build puts these lines after prelude.js, whose names they use.

const matches = uncurry(Element.prototype.matches);
const prevent_default = uncurry(Event.prototype.preventDefault);
const stop_now = uncurry(Event.prototype.stopImmediatePropagation);
const dispatch = uncurry(EventTarget.prototype.dispatchEvent);
const target_of = getter(Event, 'target');
const key_of = getter(KeyboardEvent, 'key');
const ctrl_held = getter(KeyboardEvent, 'ctrlKey');
const alt_held = getter(KeyboardEvent, 'altKey');
const meta_held = getter(KeyboardEvent, 'metaKey');
const value_of = getter(HTMLInputElement, 'value');
const set_value = uncurry(Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set);
const NewEvent = Event;
const construct = Reflect.construct;
const text_of = String;
const pad = uncurry(String.prototype.padStart);
const slice = uncurry(String.prototype.slice);
const to_number = Number;
const modifiers = { __proto__: null, Shift: true, Control: true, Alt: true, Meta: true };

// Whether the field shows a 12-hour clock: WebKit follows the page's
// language. A language the engine cannot name ("C") shows 24 hours.
const twelve_hours = (() => {
  try {
    const cycle = new Intl.DateTimeFormat(navigator.language, { hour: 'numeric' })
      .resolvedOptions().hourCycle;
    return cycle === 'h11' || cycle === 'h12';
  } catch {
    return false;
  }
})();

let field = null;     // the time field whose typing is this script's
let part = 'hour';    // where the digits go: 'hour' or 'minute'
let typed = '';       // the digits typed into that part so far
let pressed = null;   // what the pointer went down on last
let moving = false;   // the shell's Right arrow is on its way

// One digit more for a part whose largest value is `most`, as other engines
// take it: a digit that cannot follow the ones before starts the part anew,
// and the part is whole at two digits or when no digit could follow.
const type_digit = (digit, most) => {
  let next = typed + digit;
  if (to_number(next) > most) next = digit;
  const value = to_number(next);
  const whole = next.length >= 2 || value * 10 > most;
  typed = whole ? '' : next;
  return { value, whole };
};

const two = (n) => pad(text_of(n), 2, '0');

const write = (hour, minute) => {
  set_value(field, `${two(hour)}:${two(minute)}`);
  dispatch(field, construct(NewEvent, ['input', { bubbles: true }]));
  dispatch(field, construct(NewEvent, ['change', { bubbles: true }]));
};

const type_into_field = (digit) => {
  const now = value_of(field);
  let hour = now === '' ? 0 : to_number(slice(now, 0, 2));
  let minute = now === '' ? 0 : to_number(slice(now, 3, 5));
  if (part === 'hour') {
    const { value, whole } = type_digit(digit, twelve_hours ? 12 : 23);
    if (!twelve_hours) hour = value;
    // A 12-hour clock keeps its half of the day; a lone 0 waits for more.
    else if (value !== 0) hour = (value % 12) + (hour >= 12 ? 12 : 0);
    if (whole) {
      part = 'minute';
      moving = true;
      post(stringify({ __proto__: null, key, kind: 'next-part' }));
    }
  } else {
    minute = type_digit(digit, 59).value;
  }
  write(hour, minute);
};

window.addEventListener('mousedown', (event) => {
  pressed = target_of(event);
  if (pressed === field) field = null;
}, true);
// focus, not focusin: WebKit sends no focusin for a time field.
window.addEventListener('focus', (event) => {
  const target = target_of(event);
  const time = is_element(ElementType, target) && matches(target, 'input[type="time"]');
  if (time && target === field) return;
  field = time && pressed !== target ? target : null;
  part = 'hour';
  typed = '';
  pressed = null;
}, true);
window.addEventListener('blur', (event) => {
  if (target_of(event) === field) field = null;
}, true);
window.addEventListener('keydown', (event) => {
  const name = key_of(event);
  if (moving && name === 'ArrowRight') {
    // The shell's key, for WebKit alone; where the keyboard has left the
    // field meanwhile it does nothing at all.
    moving = false;
    stop_now(event);
    if (field === null || target_of(event) !== field) prevent_default(event);
    return;
  }
  if (field === null || !event.isTrusted || target_of(event) !== field) return;
  if (modifiers[name] === true) return;
  if (ctrl_held(event) || alt_held(event) || meta_held(event) || name.length !== 1 ||
      name < '0' || name > '9') {
    field = null;
    return;
  }
  prevent_default(event);
  type_into_field(name);
}, true);
