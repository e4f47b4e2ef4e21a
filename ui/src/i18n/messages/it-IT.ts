import type { MessageTable } from './table';

/** Italian (it-IT). Texts without an entry show their source text. */
export const itIT: MessageTable = {
  'Zuvra Markdown 全能编辑器': 'Zuvra Markdown',
  ' (冲突 {arg}-{arg2}-{arg3} {arg4}-{arg5})': ' (conflitto {arg}-{arg2}-{arg3} {arg4}-{arg5})',
  '{title}（{accel}）': '{title} ({accel})',
  '切换到第 {n} 个标签页': 'Vai alla scheda {n}',
  '跟随系统（{lang}）': 'Segui il sistema ({lang})',
  '「{accel}」已被「{title}」占用，未生效': '«{accel}» è già usata da «{title}»: non applicata',
  '登录Zuvra云账号': 'Accedi a Zuvra Cloud',
};
