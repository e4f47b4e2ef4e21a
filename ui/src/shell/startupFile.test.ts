import { expect, it, vi } from 'vitest';
import { stubCommands } from '../bridge/fakeChannel';
import { initStartupFile } from './startupFile';

/** Answers `startup_file`; `during` runs while the call is in flight, as a second launch could. */
function answerStartupFile(answer: () => unknown, during: () => void = () => {}) {
  stubCommands({
    startup_file: () => {
      during();
      return answer();
    },
  });
}

const emit = (path: unknown) => window.__zuvra?.emit('open-file', path as string);

it('hands over a file that arrives while the command line is asked for, then the command-line file', async () => {
  const opened: string[][] = [];
  answerStartupFile(() => '/home/u/笔记 一.md', () => emit('/tmp/second.md'));
  const cleanup = await initStartupFile((paths) => opened.push(paths));
  emit('/tmp/third.md');
  expect(opened).toEqual([['/tmp/second.md'], ['/home/u/笔记 一.md'], ['/tmp/third.md']]);
  cleanup();
});

it('opens nothing for no command-line file or an empty hand-over', async () => {
  const open = vi.fn();
  answerStartupFile(() => null);
  const cleanup = await initStartupFile(open);
  emit('');
  emit(null);
  expect(open).not.toHaveBeenCalled();
  cleanup();
});

it('keeps listening when asking for the command-line file fails', async () => {
  const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  const open = vi.fn();
  stubCommands({}); // a native side without the command
  const cleanup = await initStartupFile(open);
  expect(warn).toHaveBeenCalledWith('[startupFile] 未启用命令行文件打开', 'Command startup_file not found');
  emit('/tmp/x.md');
  expect(open).toHaveBeenCalledWith(['/tmp/x.md']);
  cleanup();
});

it('keeps the files handed over before it is set up, and those between two set-ups, in their order', async () => {
  answerStartupFile(() => null);
  emit('/tmp/early 1.md');
  emit('/tmp/early 2.md');
  const first: string[][] = [];
  const cleanup = await initStartupFile((paths) => first.push(paths));
  expect(first).toEqual([['/tmp/early 1.md'], ['/tmp/early 2.md']]);
  cleanup();
  emit('/tmp/between.md');
  const second = vi.fn();
  (await initStartupFile(second))();
  expect(second.mock.calls).toEqual([[['/tmp/between.md']]]);
  expect(first).toHaveLength(2);
});
