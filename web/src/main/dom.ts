// Building the panel's elements in code: one small helper instead of markup
// strings, so that no text the core sends is ever parsed as HTML.

export type Attrs = Record<string, string | number | boolean | null | undefined>;
export type Child = Node | string | null | undefined | false;

// `h('button', { class: 'quiet', 'aria-label': 'Hide' }, '✕')`. A true value
// sets an attribute without a value (`hidden`, `data-drag-region`), false,
// null and undefined leave it out.
export function h<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  attrs: Attrs = {},
  ...children: Child[]
): HTMLElementTagNameMap[K] {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(attrs)) {
    if (value === false || value === null || value === undefined) continue;
    element.setAttribute(name, value === true ? '' : String(value));
  }
  append(element, children);
  return element;
}

export function append(parent: Node, children: Child[]): void {
  for (const child of children) {
    if (child === null || child === undefined || child === false) continue;
    parent.appendChild(typeof child === 'string' ? document.createTextNode(child) : child);
  }
}

// Replaces the text only when it differs, so that a live region announces a
// change and nothing else; true when it changed.
export function setText(element: HTMLElement, text: string): boolean {
  if (element.textContent === text) return false;
  element.textContent = text;
  return true;
}

// Shows or hides an element; true when that changed.
export function setShown(element: HTMLElement, shown: boolean): boolean {
  if (element.hidden === !shown) return false;
  element.hidden = !shown;
  return true;
}

// The panel is dragged by these elements themselves (the shell's script
// looks for the attribute on the element pressed, not on its ancestors).
export function dragRegion<T extends HTMLElement>(element: T): T {
  element.setAttribute('data-drag-region', '');
  return element;
}

// Scrolls `container` (only it, never the page around it) just enough to show
// `element`, one of its descendants.
export function scrollWithin(container: HTMLElement, element: HTMLElement): void {
  const outer = container.getBoundingClientRect();
  const inner = element.getBoundingClientRect();
  if (inner.top < outer.top) container.scrollTop -= outer.top - inner.top;
  else if (inner.bottom > outer.bottom) container.scrollTop += inner.bottom - outer.bottom;
}

// Whether the user's last action was a key. A control that the page focuses
// by itself after a key (the view that Enter opened, the next onboarding
// step) shows its focus ring, as Tab's would, and one it focuses otherwise
// (a start without any input, a click) shows none. The page says so both
// ways: the engines' own guesses for a script's focus differ (WebKit shows
// no ring once any click came before, whatever key came after, and a ring
// when nothing came before) and would mark or leave unmarked at random.
let keyLast = false;
const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'Meta']);
addEventListener(
  'keydown',
  (event) => {
    if (!MODIFIERS.has(event.key)) keyLast = true;
  },
  true,
);
addEventListener('pointerdown', () => (keyLast = false), true);

// Input types that take no typing; every other input is a text field.
const UNTYPED = new Set([
  'checkbox',
  'radio',
  'button',
  'submit',
  'reset',
  'range',
  'color',
  'file',
]);

// Focuses a control the page chose, with its ring only when a key led here;
// a text field always shows it, since it is where the next keys will go.
export function focusControl(element: HTMLElement): void {
  const typed =
    element instanceof HTMLTextAreaElement ||
    (element instanceof HTMLInputElement && !UNTYPED.has(element.type));
  element.focus({ focusVisible: keyLast || typed });
}
