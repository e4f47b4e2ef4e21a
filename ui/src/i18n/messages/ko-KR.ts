import type { MessageTable } from './table';

/** Korean (ko-KR). Texts without an entry show their source text. */
export const koKR: MessageTable = {
  'Zuvra Markdown 全能编辑器': 'Zuvra Markdown',
  ' (冲突 {arg}-{arg2}-{arg3} {arg4}-{arg5})': ' (충돌 {arg}-{arg2}-{arg3} {arg4}-{arg5})',
  '{title}（{accel}）': '{title}({accel})',
  '切换到第 {n} 个标签页': '{n}번째 탭으로 이동',
  '跟随系统（{lang}）': '시스템 설정 따름({lang})',
  '「{accel}」已被「{title}」占用，未生效': '「{accel}」은(는) 「{title}」이(가) 사용 중이라 적용되지 않았습니다',
  '登录Zuvra云账号': 'Zuvra 클라우드 로그인',
};
