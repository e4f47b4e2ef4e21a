import type { MessageTable } from './table';

/** German (de-DE). Texts without an entry show their source text. */
export const deDE: MessageTable = {
  'Zuvra Markdown 全能编辑器': 'Zuvra Markdown',
  ' (冲突 {arg}-{arg2}-{arg3} {arg4}-{arg5})': ' (Konflikt {arg}-{arg2}-{arg3} {arg4}-{arg5})',
  '{title}（{accel}）': '{title} ({accel})',
  '切换到第 {n} 个标签页': 'Zum Tab {n} wechseln',
  '跟随系统（{lang}）': 'Systemsprache folgen ({lang})',
  '「{accel}」已被「{title}」占用，未生效': '„{accel}“ ist bereits von „{title}“ belegt — nicht übernommen',
  '登录Zuvra云账号': 'Bei Zuvra Cloud anmelden',
};
