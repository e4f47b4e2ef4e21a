import { beforeEach, describe, expect, it, vi } from 'vitest';
import { commandTable } from './commandTable';
import { buildKeymap, commandAccels, effectiveAccel, loadOverrides } from './keybindings';
import { CommandRegistry } from '../state/commandRegistry';

// No. 1 to 100: id, category, Windows/Linux default ('' for none), alias.
const EXPECTED: [string, string, string, string?][] = [
  ['file.newFile', 'file', 'Ctrl+N'],
  ['file.openFile', 'file', 'Ctrl+O'],
  ['file.openFolder', 'file', 'Ctrl+Shift+O'],
  ['file.rename', 'file', 'F2'],
  ['file.delete', 'file', 'Delete'],
  ['file.reveal', 'file', ''],
  ['file.copyPath', 'file', ''],
  ['file.clearRecent', 'file', ''],
  ['file.exportHtml', 'file', ''],
  ['file.exportMarkdown', 'file', ''],
  ['file.exportPdf', 'file', 'Ctrl+Alt+P'],
  ['file.print', 'file', ''],
  ['file.quickOpen', 'file', 'Ctrl+P'],
  ['file.save', 'file', 'Ctrl+S'],
  ['file.saveAs', 'file', 'Ctrl+Shift+S'],
  ['file.closeTab', 'file', 'Ctrl+W'],
  ['file.closeWindow', 'file', 'Ctrl+Shift+W'],
  ['window.quit', 'window', ''],
  ['file.preferences', 'file', 'Ctrl+,'],
  ['edit.undo', 'edit', 'Ctrl+Z'],
  ['edit.redo', 'edit', 'Ctrl+Shift+Z'],
  ['edit.cut', 'edit', 'Ctrl+X'],
  ['edit.copy', 'edit', 'Ctrl+C'],
  ['edit.paste', 'edit', 'Ctrl+V'],
  ['edit.pasteAsPlainText', 'edit', 'Ctrl+Alt+V'],
  ['edit.copyAsRichText', 'edit', 'Ctrl+Alt+C'],
  ['edit.selectAll', 'edit', 'Ctrl+A'],
  ['edit.find', 'edit', 'Ctrl+F'],
  ['edit.replace', 'edit', 'Ctrl+H'],
  ['edit.findInFolder', 'edit', 'Ctrl+Shift+F'],
  ['document.editFrontMatter', 'edit', 'Ctrl+Shift+D'],
  ['paragraph.heading1', 'paragraph', 'Ctrl+Alt+1'],
  ['paragraph.heading2', 'paragraph', 'Ctrl+Alt+2'],
  ['paragraph.heading3', 'paragraph', 'Ctrl+Alt+3'],
  ['paragraph.heading4', 'paragraph', 'Ctrl+Alt+4'],
  ['paragraph.heading5', 'paragraph', 'Ctrl+Alt+5'],
  ['paragraph.heading6', 'paragraph', 'Ctrl+Alt+6'],
  ['paragraph.promoteHeading', 'paragraph', 'Ctrl+='],
  ['paragraph.demoteHeading', 'paragraph', 'Ctrl+-'],
  ['paragraph.paragraph', 'paragraph', 'Ctrl+Shift+0'],
  ['paragraph.table', 'paragraph', 'Ctrl+Shift+T'],
  ['paragraph.codeFence', 'paragraph', 'Ctrl+Shift+K'],
  ['paragraph.quoteBlock', 'paragraph', 'Ctrl+Shift+Q'],
  ['paragraph.mathBlock', 'paragraph', 'Ctrl+Alt+M'],
  ['paragraph.htmlBlock', 'paragraph', 'Ctrl+Alt+H'],
  ['paragraph.orderList', 'paragraph', 'Ctrl+Shift+7', 'Ctrl+G'],
  ['paragraph.bulletList', 'paragraph', 'Ctrl+Shift+8', 'Alt+-'],
  ['paragraph.taskList', 'paragraph', 'Ctrl+Shift+X'],
  ['paragraph.horizontalRule', 'paragraph', 'Ctrl+Shift+-'],
  ['paragraph.frontMatter', 'paragraph', 'Ctrl+Shift+Y'],
  ['format.bold', 'format', 'Ctrl+B'],
  ['format.italic', 'format', 'Ctrl+I'],
  ['format.underline', 'format', 'Ctrl+U'],
  ['format.strikethrough', 'format', 'Ctrl+D'],
  ['format.highlight', 'format', 'Ctrl+Shift+H'],
  ['format.inlineCode', 'format', 'Ctrl+`'],
  ['format.inlineMath', 'format', 'Ctrl+Shift+M'],
  ['format.superscript', 'format', 'Ctrl+Shift+='],
  ['format.subscript', 'format', 'Ctrl+Alt+-'],
  ['format.hyperlink', 'format', 'Ctrl+L'],
  ['format.image', 'format', 'Ctrl+Shift+I'],
  ['format.clearFormat', 'format', 'Ctrl+Shift+R'],
  ['view.commandPalette', 'view', 'Ctrl+Shift+P'],
  ['view.sourceCodeMode', 'view', 'Ctrl+E'],
  ['view.typewriterMode', 'view', 'Ctrl+Shift+G'],
  ['view.focusMode', 'view', 'Ctrl+Shift+J'],
  ['view.toggleSidebar', 'view', 'Ctrl+J'],
  ['view.toggleOutline', 'view', 'Ctrl+K'],
  ['view.toggleTabBar', 'view', 'Ctrl+Shift+B'],
  ['view.toggleToolbar', 'view', 'Ctrl+Alt+T'],
  ['view.toggleBreadcrumb', 'view', ''],
  ['view.toggleStatusBar', 'view', ''],
  ['view.cycleViewMode', 'view', 'Ctrl+/'],
  ['view.editOnly', 'view', 'Ctrl+Shift+E'],
  ['view.splitView', 'view', ''],
  ['view.previewOnly', 'view', 'Ctrl+Shift+V'],
  ['view.toggleScrollSync', 'view', ''],
  ['view.toggleFullScreen', 'view', 'F11'],
  ['window.minimize', 'window', 'Ctrl+M'],
  ['tabs.cycleForward', 'tabs', 'Ctrl+Tab'],
  ['tabs.cycleBackward', 'tabs', 'Ctrl+Shift+Tab'],
  ['tabs.switchToFirst', 'tabs', 'Ctrl+1'],
  ['tabs.switchToSecond', 'tabs', 'Ctrl+2'],
  ['tabs.switchToThird', 'tabs', 'Ctrl+3'],
  ['tabs.switchToFourth', 'tabs', 'Ctrl+4'],
  ['tabs.switchToFifth', 'tabs', 'Ctrl+5'],
  ['tabs.switchToSixth', 'tabs', 'Ctrl+6'],
  ['tabs.switchToSeventh', 'tabs', 'Ctrl+7'],
  ['tabs.switchToEighth', 'tabs', 'Ctrl+8'],
  ['tabs.switchToNinth', 'tabs', 'Ctrl+9'],
  ['tabs.switchToTenth', 'tabs', 'Ctrl+0'],
  ['account.signIn', 'account', ''],
  ['account.signOut', 'account', ''],
  ['account.cloudPanel', 'account', 'Ctrl+Shift+C'],
  ['account.uploadCurrent', 'account', ''],
  ['image.externalizeBase64', 'format', ''],
  ['help.setDefaultEditor', 'help', ''],
  ['help.revealWindow', 'help', ''],
  ['help.about', 'help', ''],
  ['help.checkUpdate', 'help', ''],
];

beforeEach(() => loadOverrides(null));

describe('the command table', () => {
  it('holds the 100 commands in registration order with their categories and Linux keys', () => {
    const actual = commandTable.map((c) => {
      const row: [string, string, string, string?] = [c.id, c.category, c.defaultKeybinding?.win ?? ''];
      const alias = c.aliasKeybindings?.[0]?.win;
      if (alias) row.push(alias);
      return row;
    });
    expect(actual).toEqual(EXPECTED);
  });

  it('has no two defaults or aliases on one key on Linux, so every key reaches its own command', () => {
    const registry = new CommandRegistry();
    registry.registerAll(commandTable);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const keymap = buildKeymap(registry);
    expect(warn).not.toHaveBeenCalled();
    const bound = commandTable.flatMap((c) => commandAccels(c));
    expect(keymap.size).toBe(bound.length);
    expect(keymap.get('Ctrl+G')).toBe('paragraph.orderList');
  });

  it('gives the generated commands their title values', () => {
    const byId = new Map(commandTable.map((c) => [c.id, c]));
    expect(byId.get('paragraph.heading3')?.titleVars).toEqual({ level: '3' });
    expect(byId.get('tabs.switchToTenth')?.titleVars).toEqual({ n: '10' });
    expect(byId.get('tabs.switchToTenth')?.defaultKeybinding).toEqual({ win: 'Ctrl+0', mac: 'Ctrl+0' });
    expect(byId.get('paragraph.heading3')?.defaultKeybinding).toEqual({ win: 'Ctrl+Alt+3', mac: 'Cmd+3' });
  });

  it('counts the categories as the menus expect, with the window commands far apart', () => {
    const registry = new CommandRegistry();
    registry.registerAll(commandTable);
    const counts = Object.fromEntries(
      ['file', 'window', 'edit', 'paragraph', 'format', 'view', 'tabs', 'account', 'help'].map((cat) => [
        cat,
        registry.byCategory(cat as never).length,
      ]),
    );
    expect(counts).toEqual({ file: 18, window: 2, edit: 12, paragraph: 19, format: 13, view: 16, tabs: 12, account: 4, help: 4 });
    expect(registry.byCategory('window').map((c) => c.id)).toEqual(['window.quit', 'window.minimize']);
    expect(registry.byCategory('format').at(-1)?.id).toBe('image.externalizeBase64');
  });

  it('shows no accelerator for a command without a default', () => {
    const reveal = commandTable.find((c) => c.id === 'file.reveal');
    expect(reveal && effectiveAccel(reveal)).toBeUndefined();
  });
});
