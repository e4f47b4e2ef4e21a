// The interface's own calls of window reveal and the quit hand-shake (failures are console
// warnings, never thrown), and making the program the default Markdown editor.
import {
  dialog,
  finishQuit as finishQuitCommand,
  opener,
  requestQuitCommand,
  revealWindow as revealWindowCommand,
  setDefaultMarkdownEditor,
} from '../bridge';
import { translate } from '../i18n';
import { isMac, isWindows } from '../bridge/platform';

/** Runs a backend call whose failure the caller cannot act on: it becomes a console warning. */
async function warnOnFailure(call: () => Promise<unknown>, warning: string): Promise<void> {
  try {
    await call();
  } catch (error) {
    console.warn(warning, error);
  }
}

/** Shows, restores and focuses the main window, bringing it back onto the screen. */
export const revealWindow = () => warnOnFailure(revealWindowCommand, '[windowOps] 未启用窗口复位');

/** Starts the quit hand-shake: the native side answers with `tray:request-quit`. */
export const requestQuit = () => warnOnFailure(requestQuitCommand, '[windowOps] 未启用托盘退出');

/** Ends the process once quitting is settled (the answer may never arrive). */
export const finishQuit = () => warnOnFailure(finishQuitCommand, '[windowOps] 未启用托盘退出');

/** Opens the system's default-apps settings; rejects when the opener cannot. */
export async function openDefaultAppsSettings(): Promise<void> {
  if (isWindows) await opener.openUrl('ms-settings:defaultapps');
  else if (isMac) await opener.openUrl('x-apple.systempreferences:com.apple.preference.general?DefaultWebBrowser');
  else await opener.openUrl('settings://');
}

const WINDOWS_STEPS = [
  '已为你打开「默认应用」设置页，接着：',
  '',
  '1. 在搜索框输入  .md   （或向下找到「按文件类型选择默认值」）',
  '2. 点 .md 右侧当前的默认应用',
  '3. 在列表里选「ZuvraMarkdown」→ 确定',
  '',
  '更快的办法：右键任意 .md 文件 → 打开方式 → 选择其他应用',
  '→ 选「ZuvraMarkdown」→ 勾选「始终使用此应用打开 .md 文件」。',
  '',
  '注：Windows 出于安全不允许安装包直接抢占默认值，',
  '这一步必须由你确认一次，之后双击 .md 就会用Zuvra打开。',
];
const MAC_STEPS = [
  '已打开系统设置，接着：',
  '',
  '1. 打开任意 .md 文件 → 右键 → 显示简介',
  '2. 「打开方式」选「ZuvraMarkdown」→ 点「全部更改…」',
];
const GENERIC_STEPS = ['请在系统设置里把 .md 关联到「ZuvraMarkdown」。'];
/** Linux with the desktop entry installed: the program made itself the handler of text/markdown. */
const DONE_STEPS = ['已将「ZuvraMarkdown」设为 .md 文件的默认打开方式。'];

/**
 * The lines to show. Linux has no default-apps page: when the program's desktop entry is
 * installed it becomes the handler of Markdown files at once; otherwise the generic advice.
 */
async function defaultEditorSteps(): Promise<string[]> {
  if (isWindows || isMac) {
    try {
      await openDefaultAppsSettings();
    } catch (error) {
      console.warn('[defaultApp] 无法打开系统默认应用设置', error);
    }
    return isWindows ? WINDOWS_STEPS : MAC_STEPS;
  }
  try {
    const outcome = await setDefaultMarkdownEditor();
    return outcome.installed ? DONE_STEPS : GENERIC_STEPS;
  } catch (error) {
    console.warn('[defaultApp] 无法设置默认 Markdown 编辑器', error);
    return GENERIC_STEPS;
  }
}

/** Makes the program the default Markdown editor, or explains how; returns when the box is closed. */
export async function setDefaultEditor(): Promise<void> {
  const steps = await defaultEditorSteps();
  const text = steps.map((line) => (line ? translate(line) : '')).join('\n');
  await dialog.message(text, { title: translate('设为默认 Markdown 编辑器'), kind: 'info' });
}
