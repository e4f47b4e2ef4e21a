import type { MessageTable } from './table';

/** Russian (ru-RU). Texts without an entry show their source text. */
export const ruRU: MessageTable = {
  'Zuvra Markdown 全能编辑器': 'Zuvra Markdown',
  ' (冲突 {arg}-{arg2}-{arg3} {arg4}-{arg5})': ' (конфликт {arg}-{arg2}-{arg3} {arg4}-{arg5})',
  '{title}（{accel}）': '{title} ({accel})',
  '切换到第 {n} 个标签页': 'Перейти к вкладке {n}',
  '跟随系统（{lang}）': 'Как в системе ({lang})',
  '「{accel}」已被「{title}」占用，未生效': '«{accel}» уже занято командой «{title}» — не применено',
  '登录Zuvra云账号': 'Вход в Zuvra Cloud',
};
