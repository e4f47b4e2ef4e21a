import type { MessageTable } from './table';

/** Japanese (ja-JP). Texts without an entry show their source text. */
export const jaJP: MessageTable = {
  'Zuvra Markdown 全能编辑器': 'Zuvra Markdown',
  ' (冲突 {arg}-{arg2}-{arg3} {arg4}-{arg5})': ' (競合 {arg}-{arg2}-{arg3} {arg4}-{arg5})',
  '{title}（{accel}）': '{title}（{accel}）',
  '切换到第 {n} 个标签页': '{n} 番目のタブへ',
  '跟随系统（{lang}）': 'システムに従う（{lang}）',
  '「{accel}」已被「{title}」占用，未生效': '「{accel}」は「{title}」が使用中のため、適用されませんでした',
  '登录Zuvra云账号': 'Zuvraクラウドにサインイン',
};
