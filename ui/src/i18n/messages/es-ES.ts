import type { MessageTable } from './table';

/** Spanish (es-ES). Texts without an entry show their source text. */
export const esES: MessageTable = {
  'Zuvra Markdown 全能编辑器': 'Zuvra Markdown',
  ' (冲突 {arg}-{arg2}-{arg3} {arg4}-{arg5})': ' (conflicto {arg}-{arg2}-{arg3} {arg4}-{arg5})',
  '{title}（{accel}）': '{title} ({accel})',
  '切换到第 {n} 个标签页': 'Ir a la pestaña {n}',
  '跟随系统（{lang}）': 'Seguir el sistema ({lang})',
  '「{accel}」已被「{title}」占用，未生效': '«{accel}» ya lo usa «{title}»: no se aplicó',
  '登录Zuvra云账号': 'Iniciar sesión en Zuvra Cloud',
};
