import { beforeEach, expect, it } from 'vitest';
import * as commands from './commands';
import { stubCommands, type ChannelCall } from './fakeChannel';

// Each wrapper against the command name and argument keys the native dispatcher decodes: a typo in
// either would only show up as "Command … not found" or a missing-key error at run time.
let calls: ChannelCall[] = [];

beforeEach(() => {
  calls = stubCommands({}, () => null);
});

const search = { root: '/w', query: 'q', caseSensitive: true, wholeWord: false, useRegex: true, maxResults: 0 };

const cases: [string, string, Record<string, unknown>, () => Promise<unknown>][] = [
  ['statFiles', 'stat_files', { paths: ['/a', '/b'] }, () => commands.statFiles(['/a', '/b'])],
  ['startupFile', 'startup_file', {}, () => commands.startupFile()],
  ['appVersion', 'app_version', {}, () => commands.appVersion()],
  ['revealWindow', 'reveal_window', {}, () => commands.revealWindow()],
  ['setTrayLocale', 'set_tray_locale', { locale: 'en' }, () => commands.setTrayLocale('en')],
  ['requestQuitCommand', 'request_quit_command', {}, () => commands.requestQuitCommand()],
  ['finishQuit', 'finish_quit', {}, () => commands.finishQuit()],
  ['searchInFolder', 'search_in_folder', search, () => commands.searchInFolder({ ...search, extra: 1 } as typeof search)],
  ['printToPdf', 'print_to_pdf', { path: '/o.pdf', title: 'Report' }, () => commands.printToPdf('/o.pdf', 'Report')],
  ['checkAppUpdate', 'check_app_update', {}, () => commands.checkAppUpdate()],
];

it.each(cases)('%s calls %s with exactly the contract keys', async (_label, name, args, call) => {
  await call();
  expect(calls).toStrictEqual([{ name, args }]);
});
