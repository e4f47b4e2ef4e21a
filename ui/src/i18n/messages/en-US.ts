import type { MessageTable } from './table';

/** English (en-US). Texts without an entry show their source text. */
export const enUS: MessageTable = {
  'Zuvra Markdown 全能编辑器': 'Zuvra Markdown',
  ' (冲突 {arg}-{arg2}-{arg3} {arg4}-{arg5})': ' (conflict {arg}-{arg2}-{arg3} {arg4}-{arg5})',
  '{title}（{accel}）': '{title} ({accel})',
  '切换到第 {n} 个标签页': 'Go to Tab {n}',
  '跟随系统（{lang}）': 'Follow system ({lang})',
  '字号 {size}px': 'Font size {size}px',
  '「{accel}」已被「{title}」占用，未生效': '“{accel}” is already used by “{title}” — not applied',
  '登录Zuvra云账号': 'Sign in to Zuvra Cloud',
};
