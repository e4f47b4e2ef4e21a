import type { MessageTable } from './table';

/** Traditional Chinese (zh-TW). Texts without an entry show their source text. */
export const zhTW: MessageTable = {
  'Zuvra Markdown 全能编辑器': 'Zuvra Markdown 全能編輯器',
  ' (冲突 {arg}-{arg2}-{arg3} {arg4}-{arg5})': ' (衝突 {arg}-{arg2}-{arg3} {arg4}-{arg5})',
  '{title}（{accel}）': '{title}（{accel}）',
  '切换到第 {n} 个标签页': '切換到第 {n} 個分頁',
  '跟随系统（{lang}）': '跟隨系統（{lang}）',
  '「{accel}」已被「{title}」占用，未生效': '「{accel}」已被「{title}」占用，未生效',
  '登录Zuvra云账号': '登入Zuvra雲帳號',
};
