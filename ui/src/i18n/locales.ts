/** One interface language. */
export interface LocaleInfo {
  readonly code: LocaleCode;
  /** The language's name in itself; language pickers show it in every interface language. */
  readonly native: string;
  readonly english: string;
  /** The value of the document's `lang` attribute while this locale is current. */
  readonly htmlLang: string;
}

export type LocaleCode =
  | 'zh-CN'
  | 'zh-TW'
  | 'en-US'
  | 'ja-JP'
  | 'ko-KR'
  | 'de-DE'
  | 'fr-FR'
  | 'es-ES'
  | 'it-IT'
  | 'pt-BR'
  | 'ru-RU';

/** The interface languages, in the order of the language pickers. */
export const LOCALES: readonly LocaleInfo[] = [
  { code: 'zh-CN', native: '简体中文', english: 'Chinese (Simplified)', htmlLang: 'zh-CN' },
  { code: 'zh-TW', native: '繁體中文', english: 'Chinese (Traditional)', htmlLang: 'zh-TW' },
  { code: 'en-US', native: 'English', english: 'English', htmlLang: 'en' },
  { code: 'ja-JP', native: '日本語', english: 'Japanese', htmlLang: 'ja' },
  { code: 'ko-KR', native: '한국어', english: 'Korean', htmlLang: 'ko' },
  { code: 'de-DE', native: 'Deutsch', english: 'German', htmlLang: 'de' },
  { code: 'fr-FR', native: 'Français', english: 'French', htmlLang: 'fr' },
  { code: 'es-ES', native: 'Español', english: 'Spanish', htmlLang: 'es' },
  { code: 'it-IT', native: 'Italiano', english: 'Italian', htmlLang: 'it' },
  { code: 'pt-BR', native: 'Português (Brasil)', english: 'Portuguese (Brazil)', htmlLang: 'pt-BR' },
  { code: 'ru-RU', native: 'Русский', english: 'Russian', htmlLang: 'ru' },
];

/** The language the texts are written in, and the current locale until start-up sets one. */
export const SOURCE_LOCALE: LocaleCode = 'zh-CN';

/** The locale used when the system offers no language the interface speaks. */
const FALLBACK_LOCALE: LocaleCode = 'en-US';

/** The one locale of each primary language subtag other than Chinese. */
const BY_LANGUAGE: Readonly<Record<string, LocaleCode>> = {
  en: 'en-US',
  ja: 'ja-JP',
  ko: 'ko-KR',
  de: 'de-DE',
  fr: 'fr-FR',
  es: 'es-ES',
  it: 'it-IT',
  pt: 'pt-BR',
  ru: 'ru-RU',
};

/** The entry of a locale code, or undefined for a code the interface does not speak. */
export function findLocale(code: string): LocaleInfo | undefined {
  return LOCALES.find((locale) => locale.code === code);
}

/**
 * The locale of a language tag such as "zh_Hant_TW", "de-AT" or "pt-PT", or undefined when the interface
 * does not speak the language. Chinese splits by script: Traditional for Hant and the regions that write
 * it (Taiwan, Hong Kong, Macao), Simplified for everything else.
 */
export function normalizeLocaleTag(tag: string): LocaleCode | undefined {
  const normalized = tag.trim().replaceAll('_', '-').toLowerCase();
  if (normalized === '') return undefined;
  if (normalized === 'zh' || normalized.startsWith('zh-')) {
    const traditional = ['hant', '-tw', '-hk', '-mo'].some((mark) => normalized.includes(mark));
    return traditional ? 'zh-TW' : 'zh-CN';
  }
  const language = normalized.split('-', 1)[0] ?? '';
  return Object.hasOwn(BY_LANGUAGE, language) ? BY_LANGUAGE[language] : undefined;
}

let systemLocale: LocaleCode | undefined;

/**
 * The first of the web view's preferred languages that the interface speaks, else en-US. Found once and
 * kept for the life of the page: a change of the system language shows at the next start.
 */
export function detectSystemLocale(): LocaleCode {
  if (systemLocale) return systemLocale;
  const nav: Partial<Pick<Navigator, 'languages' | 'language'>> =
    typeof navigator === 'undefined' ? {} : navigator;
  const candidates = [...(nav.languages ?? []), ...(nav.language ? [nav.language] : [])];
  for (const candidate of candidates) {
    const code = typeof candidate === 'string' ? normalizeLocaleTag(candidate) : undefined;
    if (code) return (systemLocale = code);
  }
  return (systemLocale = FALLBACK_LOCALE);
}

/**
 * The locale the interface speaks for a value of the `locale` setting: "auto" follows the system, any
 * other value is taken as it is (the setting is not validated, and an unknown code shows source texts).
 */
export function resolveLocale(setting: string): string {
  return setting === 'auto' ? detectSystemLocale() : setting;
}
