// The accelerator text of a key chord: "Ctrl", "Cmd", "Alt", "Shift" in this order, then the key,
// joined by "+" ("Ctrl+Shift+S"). Accelerators are compared as exact strings.

const SHIFTED_CODES: Readonly<Record<string, string>> = {
  Minus: '-',
  Equal: '=',
  BracketLeft: '[',
  BracketRight: ']',
  Backslash: '\\',
  Semicolon: ';',
  Quote: "'",
  Comma: ',',
  Period: '.',
  Slash: '/',
  Backquote: '`',
  Space: 'Space',
};

/** The unshifted key of a physical key code, so that Shift+7 reads "7" and not "&". */
export function codeToKey(code: string | undefined): string | undefined {
  if (!code) return undefined;
  const digit = /^(?:Digit|Numpad)([0-9])$/.exec(code);
  if (digit) return digit[1];
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1];
  return SHIFTED_CODES[code];
}

const MODIFIER_KEYS = new Set(['Control', 'Shift', 'Alt', 'Meta']);

type KeyChord = Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>;

/** The accelerator of a key press, or undefined when the key itself is a modifier. */
export function eventToAccel(event: KeyChord): string | undefined {
  if (MODIFIER_KEYS.has(event.key)) return undefined;
  let key = event.key;
  if (event.shiftKey) key = codeToKey(event.code) ?? key;
  if (key === ' ') key = 'Space';
  else if ([...key].length === 1) key = key.toUpperCase();
  const parts: string[] = [];
  if (event.ctrlKey) parts.push('Ctrl');
  if (event.metaKey) parts.push('Cmd');
  if (event.altKey) parts.push('Alt');
  if (event.shiftKey) parts.push('Shift');
  parts.push(key);
  return parts.join('+');
}
