import { beforeEach, expect, it } from 'vitest';
import * as dialog from './dialog';
import { stubCommands, type ChannelCall } from './fakeChannel';
import * as fs from './fs';
import * as opener from './opener';
import * as paths from './path';
import * as appWindow from './window';

// Each family wrapper against the operation name and argument keys the native families decode: a typo
// in either would only show up at run time as "Command … not found" or a missing-key error.
let calls: ChannelCall[] = [];

beforeEach(() => {
  calls = stubCommands({}, () => null);
});

const md = [{ name: 'Markdown', extensions: ['md', 'markdown'] }];

const cases: [string, string, Record<string, unknown>, () => Promise<unknown>][] = [
  ['fs.exists', 'fs|exists', { path: '/a' }, () => fs.exists('/a')],
  ['fs.stat', 'fs|stat', { path: '/a' }, () => fs.stat('/a')],
  ['fs.readDir', 'fs|read_dir', { path: '/d' }, () => fs.readDir('/d')],
  ['fs.readTextFile', 'fs|read_text_file', { path: '/a.md' }, () => fs.readTextFile('/a.md')],
  ['fs.writeTextFile', 'fs|write_text_file', { path: '/a.md', contents: '# 一' }, () => fs.writeTextFile('/a.md', '# 一')],
  ['fs.mkdir', 'fs|mkdir', { path: '/d', recursive: false }, () => fs.mkdir('/d')],
  ['fs.mkdir recursive', 'fs|mkdir', { path: '/d/e', recursive: true }, () => fs.mkdir('/d/e', { recursive: true })],
  ['fs.remove', 'fs|remove', { path: '/a', recursive: false }, () => fs.remove('/a')],
  ['fs.remove recursive', 'fs|remove', { path: '/d', recursive: true }, () => fs.remove('/d', { recursive: true })],
  ['fs.rename', 'fs|rename', { oldPath: '/a', newPath: '/b' }, () => fs.rename('/a', '/b')],
  ['fs.copyFile', 'fs|copy_file', { fromPath: '/a', toPath: '/b' }, () => fs.copyFile('/a', '/b')],
  ['dialog.message', 'dialog|message', { message: 'm', title: null, kind: null, buttons: 'ok', okLabel: null, cancelLabel: null }, () => dialog.message('m')],
  ['dialog.confirm', 'dialog|message', { message: 'm', title: 't', kind: 'warning', buttons: 'okCancel', okLabel: '删除', cancelLabel: '取消' }, () => dialog.confirm('m', { title: 't', kind: 'warning', okLabel: '删除', cancelLabel: '取消' })],
  ['dialog.ask', 'dialog|message', { message: 'm', title: null, kind: 'info', buttons: 'yesNo', okLabel: null, cancelLabel: null }, () => dialog.ask('m', { kind: 'info' })],
  ['dialog.open', 'dialog|open', { title: null, directory: false, multiple: false, filters: [], defaultPath: null }, () => dialog.open()],
  ['dialog.open folder', 'dialog|open', { title: '打开文件夹', directory: true, multiple: false, filters: [], defaultPath: '/w' }, () => dialog.open({ title: '打开文件夹', directory: true, defaultPath: '/w' })],
  ['dialog.open many', 'dialog|open', { title: null, directory: false, multiple: true, filters: md, defaultPath: null }, () => dialog.open({ multiple: true, filters: md })],
  ['dialog.save', 'dialog|save', { title: '保存文件', filters: md, defaultPath: '未命名.md' }, () => dialog.save({ title: '保存文件', filters: md, defaultPath: '未命名.md' })],
  ['opener.openUrl', 'opener|open_url', { url: 'https://example.com' }, () => opener.openUrl('https://example.com')],
  ['opener.revealItemInDir', 'opener|reveal_item_in_dir', { path: '/a.md' }, () => opener.revealItemInDir('/a.md')],
  ['appWindow.close', 'window|close', {}, () => appWindow.close()],
  ['appWindow.minimize', 'window|minimize', {}, () => appWindow.minimize()],
  ['appWindow.toggleMaximize', 'window|toggle_maximize', {}, () => appWindow.toggleMaximize()],
  ['appWindow.startDragging', 'window|start_dragging', {}, () => appWindow.startDragging()],
  ['appWindow.setFullscreen', 'window|set_fullscreen', { fullscreen: true }, () => appWindow.setFullscreen(true)],
  ['appWindow.setTitle', 'window|set_title', { title: 'a.md' }, () => appWindow.setTitle('a.md')],
  ['appWindow.isMaximized', 'window|is_maximized', {}, () => appWindow.isMaximized()],
  ['appWindow.isMinimized', 'window|is_minimized', {}, () => appWindow.isMinimized()],
  ['appWindow.isFullscreen', 'window|is_fullscreen', {}, () => appWindow.isFullscreen()],
  ['appWindow.isFocused', 'window|is_focused', {}, () => appWindow.isFocused()],
  ['appWindow.title', 'window|title', {}, () => appWindow.title()],
  ['appWindow.innerSize', 'window|inner_size', {}, () => appWindow.innerSize()],
  ['appWindow.scaleFactor', 'window|scale_factor', {}, () => appWindow.scaleFactor()],
  ['paths.resolveDirectory', 'path|resolve_directory', { directory: 'appLocalData', path: 'cloud-docs' }, () => paths.resolveDirectory('appLocalData', 'cloud-docs')],
  ['paths.resolveDirectory alone', 'path|resolve_directory', { directory: 'home', path: null }, () => paths.resolveDirectory('home')],
  ['paths.join', 'path|join', { paths: ['/a', 'b.md'] }, () => paths.join('/a', 'b.md')],
  ['paths.dirname', 'path|dirname', { path: '/a/b' }, () => paths.dirname('/a/b')],
  ['paths.basename', 'path|basename', { path: '/a/b.md', ext: '.md' }, () => paths.basename('/a/b.md', '.md')],
  ['paths.extname', 'path|extname', { path: '/a/b.md' }, () => paths.extname('/a/b.md')],
  ['paths.normalize', 'path|normalize', { path: '/a/../b' }, () => paths.normalize('/a/../b')],
  ['paths.isAbsolute', 'path|is_absolute', { path: 'a' }, () => paths.isAbsolute('a')],
];

it.each(cases)('%s calls %s with exactly the contract keys', async (_label, name, args, call) => {
  await call();
  expect(calls).toStrictEqual([{ name, args }]);
});

it('dialog.message resolves once the box is closed, whatever was pressed', async () => {
  stubCommands({ 'dialog|message': () => false });
  await expect(dialog.message('m')).resolves.toBeUndefined();
});

it('dialog.open passes the chosen paths on unchanged', async () => {
  stubCommands({ 'dialog|open': () => ['/a.md', '/b.md'] });
  await expect(dialog.open({ multiple: true })).resolves.toEqual(['/a.md', '/b.md']);
});
