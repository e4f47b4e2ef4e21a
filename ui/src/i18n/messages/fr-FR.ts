import type { MessageTable } from './table';

/** French (fr-FR). Texts without an entry show their source text. */
export const frFR: MessageTable = {
  'Zuvra Markdown 全能编辑器': 'Zuvra Markdown',
  ' (冲突 {arg}-{arg2}-{arg3} {arg4}-{arg5})': ' (conflit {arg}-{arg2}-{arg3} {arg4}-{arg5})',
  '{title}（{accel}）': '{title} ({accel})',
  '切换到第 {n} 个标签页': "Aller à l'onglet {n}",
  '跟随系统（{lang}）': 'Suivre le système ({lang})',
  '「{accel}」已被「{title}」占用，未生效': '« {accel} » est déjà utilisé par « {title} » — non appliqué',
  '登录Zuvra云账号': 'Se connecter à Zuvra Cloud',
};
