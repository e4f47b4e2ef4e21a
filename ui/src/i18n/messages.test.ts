import { describe, expect, it } from 'vitest';
import { LOCALES } from './locales';
import { MESSAGES } from './messages';
import { DESKTOP_TEXT_COUNT, SOURCE_TEXTS } from './sourceTexts';

const placeholders = (text: string) => [...text.matchAll(/\{[A-Za-z0-9_]+\}/g)].map((m) => m[0]).sort();

const TRANSLATED = LOCALES.map((l) => l.code).filter((code) => code !== 'zh-CN');

// Keys whose translations are fixed: the product name, the cloud sign-in title, the system-language
// choice, the key-conflict notice, the conflict-copy file suffix, a title with its key hint and the
// tab-switch command.
const TELLING_KEYS = [
  'Zuvra Markdown 全能编辑器',
  '登录Zuvra云账号',
  '跟随系统（{lang}）',
  '「{accel}」已被「{title}」占用，未生效',
  ' (冲突 {arg}-{arg2}-{arg3} {arg4}-{arg5})',
  '{title}（{accel}）',
  '切换到第 {n} 个标签页',
] as const;

const TELLING: Record<string, readonly string[]> = {
  'zh-TW': ['Zuvra Markdown 全能編輯器', '登入Zuvra雲帳號', '跟隨系統（{lang}）', '「{accel}」已被「{title}」占用，未生效', ' (衝突 {arg}-{arg2}-{arg3} {arg4}-{arg5})', '{title}（{accel}）', '切換到第 {n} 個分頁'],
  'en-US': ['Zuvra Markdown', 'Sign in to Zuvra Cloud', 'Follow system ({lang})', '“{accel}” is already used by “{title}” — not applied', ' (conflict {arg}-{arg2}-{arg3} {arg4}-{arg5})', '{title} ({accel})', 'Go to Tab {n}'],
  'ja-JP': ['Zuvra Markdown', 'Zuvraクラウドにサインイン', 'システムに従う（{lang}）', '「{accel}」は「{title}」が使用中のため、適用されませんでした', ' (競合 {arg}-{arg2}-{arg3} {arg4}-{arg5})', '{title}（{accel}）', '{n} 番目のタブへ'],
  'ko-KR': ['Zuvra Markdown', 'Zuvra 클라우드 로그인', '시스템 설정 따름({lang})', '「{accel}」은(는) 「{title}」이(가) 사용 중이라 적용되지 않았습니다', ' (충돌 {arg}-{arg2}-{arg3} {arg4}-{arg5})', '{title}({accel})', '{n}번째 탭으로 이동'],
  'de-DE': ['Zuvra Markdown', 'Bei Zuvra Cloud anmelden', 'Systemsprache folgen ({lang})', '„{accel}“ ist bereits von „{title}“ belegt — nicht übernommen', ' (Konflikt {arg}-{arg2}-{arg3} {arg4}-{arg5})', '{title} ({accel})', 'Zum Tab {n} wechseln'],
  'fr-FR': ['Zuvra Markdown', 'Se connecter à Zuvra Cloud', 'Suivre le système ({lang})', '« {accel} » est déjà utilisé par « {title} » — non appliqué', ' (conflit {arg}-{arg2}-{arg3} {arg4}-{arg5})', '{title} ({accel})', "Aller à l'onglet {n}"],
  'es-ES': ['Zuvra Markdown', 'Iniciar sesión en Zuvra Cloud', 'Seguir el sistema ({lang})', '«{accel}» ya lo usa «{title}»: no se aplicó', ' (conflicto {arg}-{arg2}-{arg3} {arg4}-{arg5})', '{title} ({accel})', 'Ir a la pestaña {n}'],
  'it-IT': ['Zuvra Markdown', 'Accedi a Zuvra Cloud', 'Segui il sistema ({lang})', '«{accel}» è già usata da «{title}»: non applicata', ' (conflitto {arg}-{arg2}-{arg3} {arg4}-{arg5})', '{title} ({accel})', 'Vai alla scheda {n}'],
  'pt-BR': ['Zuvra Markdown', 'Entrar no Zuvra Cloud', 'Seguir o sistema ({lang})', '«{accel}» já é usada por «{title}» — não aplicado', ' (conflito {arg}-{arg2}-{arg3} {arg4}-{arg5})', '{title} ({accel})', 'Ir para a aba {n}'],
  'ru-RU': ['Zuvra Markdown', 'Вход в Zuvra Cloud', 'Как в системе ({lang})', '«{accel}» уже занято командой «{title}» — не применено', ' (конфликт {arg}-{arg2}-{arg3} {arg4}-{arg5})', '{title} ({accel})', 'Перейти к вкладке {n}'],
};

const EUROPEAN = ['en-US', 'de-DE', 'fr-FR', 'es-ES', 'it-IT', 'pt-BR', 'ru-RU'];
const HAN = /\p{Script=Han}/u;

describe('the source list', () => {
  // 471 texts of the views, the folder search's incomplete notice, and the QR sign-in's time-out,
  // which the dialog shows in the words of the native time-out failure.
  it('holds the 473 texts of the interface and the desktop build\'s own, each once', () => {
    expect(SOURCE_TEXTS.length - DESKTOP_TEXT_COUNT).toBe(473);
    expect(new Set(SOURCE_TEXTS).size).toBe(SOURCE_TEXTS.length);
  });
});

describe.each(TRANSLATED.map((code) => [code]))('the %s table', (code) => {
  const table: Record<string, string | undefined> = MESSAGES[code as keyof typeof MESSAGES];

  it('has exactly the source texts as keys, in source order', () => {
    expect(Object.keys(table)).toEqual([...SOURCE_TEXTS]);
  });

  it('translates every text, keeping exactly the placeholders of its key', () => {
    for (const source of SOURCE_TEXTS) {
      const translated = table[source] ?? '';
      expect(translated.trim(), source).not.toBe('');
      expect(placeholders(translated), source).toEqual(placeholders(source));
    }
  });

  it('gives the fixed translations of the telling keys', () => {
    expect(TELLING_KEYS.map((key) => table[key])).toEqual(TELLING[code]);
  });

  it.runIf(EUROPEAN.includes(code))('writes no Han characters', () => {
    const withHan = SOURCE_TEXTS.filter((source) => HAN.test(table[source] ?? ''));
    expect(withHan.map((source) => `${source} → ${table[source]}`)).toEqual([]);
  });
});
