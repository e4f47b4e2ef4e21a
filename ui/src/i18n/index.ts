export {
  detectSystemLocale,
  findLocale,
  LOCALES,
  normalizeLocaleTag,
  resolveLocale,
  SOURCE_LOCALE,
  type LocaleCode,
  type LocaleInfo,
} from './locales';
export { MESSAGES, type MessageTable } from './messages';
export { SOURCE_TEXTS, type SourceText } from './sourceTexts';
export {
  applyDocumentLang,
  currentHtmlLang,
  getLocale,
  interpolate,
  LOCALE_CHANGED_EVENT,
  lookupMessage,
  setLocale,
  translate,
  type MessageValues,
} from './translate';
