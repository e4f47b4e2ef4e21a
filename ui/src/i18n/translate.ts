import { findLocale, SOURCE_LOCALE } from './locales';
import { MESSAGES } from './messages';

/** Values for the `{name}` placeholders of a text. */
export type MessageValues = Readonly<Record<string, string | number>>;

/** Sent on the document, with the new locale code as detail, whenever the interface language changes. */
export const LOCALE_CHANGED_EVENT = 'zuvra:locale-changed';

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

let currentLocale: string = SOURCE_LOCALE;

/**
 * Fills the `{name}` placeholders of `text` from `values`. A placeholder without a value stays as written,
 * and a value is inserted as it is: braces inside it are not expanded again, and nothing is escaped.
 */
export function interpolate(text: string, values: MessageValues): string {
  return text.replace(PLACEHOLDER, (placeholder, name: string) =>
    Object.hasOwn(values, name) ? String(values[name]) : placeholder,
  );
}

/**
 * The text of `source` in `locale`: its translation when that locale has a non-empty one, else the source
 * text itself; placeholders are filled when `values` are given.
 */
export function lookupMessage(locale: string, source: string, values?: MessageValues): string {
  const table: Readonly<Record<string, string | undefined>> | undefined = Object.hasOwn(MESSAGES, locale)
    ? MESSAGES[locale as keyof typeof MESSAGES]
    : undefined;
  const translated = table && Object.hasOwn(table, source) ? table[source] : undefined;
  const text = translated ? translated : source;
  return values ? interpolate(text, values) : text;
}

/** A visible text, from its Simplified-Chinese source, in the current interface language. */
export function translate(source: string, values?: MessageValues): string {
  return lookupMessage(currentLocale, source, values);
}

/** The current interface language. */
export function getLocale(): string {
  return currentLocale;
}

/** The document language of the current locale ("en" while the locale is none the interface speaks). */
export function currentHtmlLang(): string {
  return findLocale(currentLocale)?.htmlLang ?? 'en';
}

/** Gives the document element the language of the current locale; an unknown locale leaves it as it is. */
export function applyDocumentLang(): void {
  const locale = findLocale(currentLocale);
  if (locale && typeof document !== 'undefined') document.documentElement.lang = locale.htmlLang;
}

/**
 * Makes `code` the interface language. Views show it the next time they draw; the document's language
 * follows at once and `LOCALE_CHANGED_EVENT` is sent. Setting the current locale again does nothing.
 */
export function setLocale(code: string): void {
  if (code === currentLocale) return;
  currentLocale = code;
  applyDocumentLang();
  if (typeof document !== 'undefined') {
    document.dispatchEvent(new CustomEvent<string>(LOCALE_CHANGED_EVENT, { detail: code }));
  }
}
