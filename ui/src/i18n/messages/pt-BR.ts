import type { MessageTable } from './table';

/** Brazilian Portuguese (pt-BR). Texts without an entry show their source text. */
export const ptBR: MessageTable = {
  'Zuvra Markdown 全能编辑器': 'Zuvra Markdown',
  ' (冲突 {arg}-{arg2}-{arg3} {arg4}-{arg5})': ' (conflito {arg}-{arg2}-{arg3} {arg4}-{arg5})',
  '{title}（{accel}）': '{title} ({accel})',
  '切换到第 {n} 个标签页': 'Ir para a aba {n}',
  '跟随系统（{lang}）': 'Seguir o sistema ({lang})',
  '「{accel}」已被「{title}」占用，未生效': '«{accel}» já é usada por «{title}» — não aplicado',
  '登录Zuvra云账号': 'Entrar no Zuvra Cloud',
};
