import type { LocaleCode } from '../locales';
import { deDE } from './de-DE';
import { enUS } from './en-US';
import { esES } from './es-ES';
import { frFR } from './fr-FR';
import { itIT } from './it-IT';
import { jaJP } from './ja-JP';
import { koKR } from './ko-KR';
import { ptBR } from './pt-BR';
import { ruRU } from './ru-RU';
import type { MessageTable } from './table';
import { zhTW } from './zh-TW';

export type { MessageTable } from './table';

/** The translation table of every locale. The source language needs none: its texts are the keys. */
export const MESSAGES: Readonly<Record<LocaleCode, MessageTable>> = {
  'zh-CN': {},
  'zh-TW': zhTW,
  'en-US': enUS,
  'ja-JP': jaJP,
  'ko-KR': koKR,
  'de-DE': deDE,
  'fr-FR': frFR,
  'es-ES': esES,
  'it-IT': itIT,
  'pt-BR': ptBR,
  'ru-RU': ruRU,
};
