import { afterEach, describe, expect, it } from 'vitest';
import { LOCALES } from './locales';
import { MESSAGES } from './messages';
import { SOURCE_TEXTS } from './sourceTexts';
import {
  currentHtmlLang,
  getLocale,
  interpolate,
  LOCALE_CHANGED_EVENT,
  lookupMessage,
  setLocale,
  translate,
} from './translate';

afterEach(() => setLocale('zh-CN'));

describe('interpolate', () => {
  it.each([
    ['字号 {size}px', { size: 16 }, '字号 16px'],
    ['{a}{a} {b}', { a: 'x' }, 'xx {b}'],
    ['{n} / {n_2}', { n: 0, n_2: 1.5 }, '0 / 1.5'],
    ['{ n } {n-1} {}', { n: 1 }, '{ n } {n-1} {}'],
    ['{x}', { x: '{y}', y: 'no' }, '{y}'],
    ['{toString}', {}, '{toString}'],
    ['<b>{t}</b>', { t: '<i>&' }, '<b><i>&</b>'],
  ])('%j with %j gives %j', (text, values, expected) => {
    expect(interpolate(text, values)).toBe(expected);
  });
});

describe('translate', () => {
  it.each([
    ['en-US', '字号 {size}px', { size: 16 }, 'Font size 16px'],
    ['ja-JP', '切换到第 {n} 个标签页', { n: 3 }, '3 番目のタブへ'],
    ['de-DE', '切换到第 {n} 个标签页', { n: 2 }, 'Zum Tab 2 wechseln'],
    ['zh-CN', '字号 {size}px', { size: 16 }, '字号 16px'],
    ['en-US', 'Zuvra Markdown 全能编辑器', undefined, 'Zuvra Markdown'],
    ['zh-TW', 'Zuvra Markdown 全能编辑器', undefined, 'Zuvra Markdown 全能編輯器'],
  ])('in %s, %j with %j is %j', (locale, text, values, expected) => {
    setLocale(locale);
    expect(translate(text, values)).toBe(expected);
  });

  it.each([
    ['a text that is no key, with one of its two values', '{a} 和 {b}', { a: 1 }, '1 和 {b}'],
    ['a text that is no key, without values', '{a} 和 {b}', undefined, '{a} 和 {b}'],
    ['a key in a locale without a table', '粘贴为纯文本', undefined, '粘贴为纯文本'],
    ['a key in a locale without a table, with values', '字数 {n}', { n: 12 }, '字数 12'],
  ])('shows the source text for %s', (_, text, values, expected) => {
    setLocale('nl-NL');
    expect(translate(text, values)).toBe(expected);
  });

  it('treats an empty translation as missing', () => {
    const table = MESSAGES['en-US'] as Record<string, string>;
    const saved = table['字号 {size}px'];
    table['字号 {size}px'] = '';
    try {
      expect(lookupMessage('en-US', '字号 {size}px', { size: 9 })).toBe('字号 9px');
    } finally {
      table['字号 {size}px'] = saved ?? '';
    }
  });

  it('shows source texts for a locale the interface does not speak', () => {
    setLocale('xx-YY');
    expect(translate('字号 {size}px', { size: 1 })).toBe('字号 1px');
    expect(currentHtmlLang()).toBe('en');
  });
});

describe('setLocale', () => {
  function recordLocaleEvents() {
    const seen: unknown[] = [];
    const listener = (event: Event) => seen.push((event as CustomEvent).detail);
    document.addEventListener(LOCALE_CHANGED_EVENT, listener);
    return { seen, stop: () => document.removeEventListener(LOCALE_CHANGED_EVENT, listener) };
  }

  it.each([
    ['en-US', 'en'],
    ['pt-BR', 'pt-BR'],
    ['zh-TW', 'zh-TW'],
    ['ja-JP', 'ja'],
  ])('to %s sets the document language %s and tells the document once', (code, lang) => {
    const events = recordLocaleEvents();
    setLocale(code);
    setLocale(code);
    events.stop();
    expect(getLocale()).toBe(code);
    expect(document.documentElement.lang).toBe(lang);
    expect(currentHtmlLang()).toBe(lang);
    expect(events.seen).toEqual([code]);
  });

  it('does nothing for the current locale', () => {
    document.documentElement.lang = 'marker';
    const events = recordLocaleEvents();
    setLocale(getLocale());
    events.stop();
    expect(document.documentElement.lang).toBe('marker');
    expect(events.seen).toEqual([]);
  });

  it('takes an unknown code but leaves the document language as it was', () => {
    setLocale('fr-FR');
    const events = recordLocaleEvents();
    setLocale('nl-NL');
    events.stop();
    expect(getLocale()).toBe('nl-NL');
    expect(document.documentElement.lang).toBe('fr');
    expect(events.seen).toEqual(['nl-NL']);
  });
});

describe('message tables', () => {
  const placeholders = (text: string) => [...text.matchAll(/\{[A-Za-z0-9_]+\}/g)].map((m) => m[0]).sort();
  const sources = new Set<string>(SOURCE_TEXTS);

  it('has a table for every locale, and none for the source language', () => {
    expect(Object.keys(MESSAGES).sort()).toEqual(LOCALES.map((l) => l.code).sort());
    expect(MESSAGES['zh-CN']).toEqual({});
  });

  it('lists every source text once', () => {
    expect(sources.size).toBe(SOURCE_TEXTS.length);
  });

  it.each(LOCALES.filter((l) => l.code !== 'zh-CN').map((l) => [l.code]))(
    '%s translates only source texts, each non-empty and with exactly the placeholders of its key',
    (code) => {
      const table: Record<string, string | undefined> = MESSAGES[code as keyof typeof MESSAGES];
      for (const [source, translated] of Object.entries(table)) {
        expect(sources.has(source), source).toBe(true);
        expect(translated, source).toBeTruthy();
        expect(placeholders(translated ?? ''), source).toEqual(placeholders(source));
      }
    },
  );
});
