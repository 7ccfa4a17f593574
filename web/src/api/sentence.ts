// The typed-sentence rules: when the typed text counts as the sentence, and
// a field that takes only typed text beside a sentence that cannot be copied.

export const PASTE_REFUSED = 'Type it out. Pasting is off here.';

function normalizePhrase(text: string): string {
  return text
    .replace(/[\u2018\u2019`]/g, "'")
    .trim()
    .split(/\s+/)
    .join(' ')
    .replace(/\.+$/, '')
    .toLowerCase();
}

// Whether the typed text is the sentence, forgiving apostrophe forms, case,
// blanks and the full stops at the end. The core checks again on sending;
// this only decides whether the confirming button is enabled.
export function phrasesMatch(typed: string, sentence: string): boolean {
  return normalizePhrase(typed) === normalizePhrase(sentence);
}

// Input that would put text in the field other than by typing it.
const NOT_TYPED = new Set([
  'insertFromPaste',
  'insertFromPasteAsQuotation',
  'insertFromDrop',
  'insertReplacementText',
  'insertFromYank',
]);

// Makes `field` take only typed text: pasting and dropping are refused with a
// message, other inserted text (autocorrection and the like) is cancelled
// quietly, and nothing offers to complete or correct the sentence.
export function guardTypedField(
  field: HTMLInputElement | HTMLTextAreaElement,
  showError: (text: string) => void,
): void {
  field.autocomplete = 'off';
  field.spellcheck = false;
  field.setAttribute('autocorrect', 'off');
  field.setAttribute('autocapitalize', 'off');
  for (const type of ['paste', 'drop'] as const) {
    field.addEventListener(type, (event) => {
      event.preventDefault();
      showError(PASTE_REFUSED);
    });
  }
  field.addEventListener('beforeinput', (event) => {
    if (NOT_TYPED.has((event as InputEvent).inputType)) event.preventDefault();
  });
}

// Shows the sentence to type where it cannot be selected, so it cannot be
// copied into the field either.
export function showSentence(element: HTMLElement, sentence: string): void {
  element.textContent = sentence;
  element.classList.add('unselectable');
  for (const type of ['selectstart', 'copy', 'dragstart'] as const) {
    element.addEventListener(type, (event) => event.preventDefault());
  }
}
