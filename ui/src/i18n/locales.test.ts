import { describe, expect, it, vi } from 'vitest';
import { LOCALES, normalizeLocaleTag } from './locales';

/** The locale module as a fresh page loads it, with the web view offering `languages` then `language`. */
async function freshLocales(languages: readonly string[] | undefined, language?: string) {
  vi.stubGlobal('navigator', { languages, language });
  vi.resetModules();
  return import('./locales');
}

describe('normalizeLocaleTag', () => {
  it.each([
    ['zh_Hant_TW', 'zh-TW'],
    ['zh-HK', 'zh-TW'],
    ['zh-mo', 'zh-TW'],
    ['zh-Hans-HK', 'zh-TW'],
    ['zh-TW', 'zh-TW'],
    ['ZH', 'zh-CN'],
    ['zh-SG', 'zh-CN'],
    ['zh-Hans-CN', 'zh-CN'],
    ['  ja  ', 'ja-JP'],
    ['de-AT', 'de-DE'],
    ['pt-PT', 'pt-BR'],
    ['es-419', 'es-ES'],
    ['en-GB', 'en-US'],
    ['ru', 'ru-RU'],
    ['nl-NL', undefined],
    ['zhuang', undefined],
    ['', undefined],
    ['   ', undefined],
  ])('%j gives %s', (tag, code) => {
    expect(normalizeLocaleTag(tag)).toBe(code);
  });
});

describe('resolveLocale', () => {
  it.each([
    [['zh-TW'], 'zh-TW'],
    [['zh-HK', 'en-US'], 'zh-TW'],
    [['ja'], 'ja-JP'],
    [['de-AT'], 'de-DE'],
    [['nl-NL', 'fr-CA'], 'fr-FR'],
    [['nl'], 'en-US'],
    [['tlh-KX'], 'en-US'],
    [[], 'en-US'],
  ])('"auto" with the system languages %j is %s', async (languages, code) => {
    const { resolveLocale } = await freshLocales(languages);
    expect(resolveLocale('auto')).toBe(code);
  });

  it('falls back to the single preferred language when the list is missing', async () => {
    const { resolveLocale } = await freshLocales(undefined, 'ko-KR');
    expect(resolveLocale('auto')).toBe('ko-KR');
  });

  it('takes any other value as it is, whatever the system speaks', async () => {
    const { resolveLocale } = await freshLocales(['de-DE']);
    expect(resolveLocale('ja-JP')).toBe('ja-JP');
    expect(resolveLocale('xx-YY')).toBe('xx-YY');
  });

  it('detects the system language once per page', async () => {
    const { detectSystemLocale } = await freshLocales(['ru-RU']);
    expect(detectSystemLocale()).toBe('ru-RU');
    vi.stubGlobal('navigator', { languages: ['it-IT'] });
    expect(detectSystemLocale()).toBe('ru-RU');
  });
});

describe('LOCALES', () => {
  it('lists the eleven languages in picker order with their document languages', () => {
    expect(LOCALES.map(({ code, htmlLang }) => `${code}:${htmlLang}`)).toEqual([
      'zh-CN:zh-CN',
      'zh-TW:zh-TW',
      'en-US:en',
      'ja-JP:ja',
      'ko-KR:ko',
      'de-DE:de',
      'fr-FR:fr',
      'es-ES:es',
      'it-IT:it',
      'pt-BR:pt-BR',
      'ru-RU:ru',
    ]);
  });
});
