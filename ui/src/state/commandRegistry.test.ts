import { afterEach, describe, expect, it, vi } from 'vitest';
import { CommandRegistry, type Command } from './commandRegistry';

const command = (id: string, extra: Partial<Command> = {}): Command => ({
  id,
  title: id,
  category: 'file',
  run: () => {},
  ...extra,
});

const ran: string[] = [];

afterEach(() => vi.restoreAllMocks());

describe('CommandRegistry', () => {
  it('keeps the first of two registrations with one id, at its place', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const registry = new CommandRegistry();
    const first = command('a.one');
    registry.registerAll([first, command('a.two'), command('a.one', { title: 'second' })]);
    expect(registry.all().map((c) => c.id)).toEqual(['a.one', 'a.two']);
    expect(registry.get('a.one')).toBe(first);
    expect(warn).toHaveBeenCalledWith('[commands] 命令重复注册：a.one');
  });

  it.each([
    ['an unknown id', undefined, '[commands] 未注册的命令：x.missing', 'x.missing'],
    ['a disabled command', command('x.off', { when: () => false, run: () => void ran.push('off') }), null, 'x.off'],
  ])('completes quietly for %s', async (_name, registered, warning, id) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const registry = new CommandRegistry();
    if (registered) registry.register(registered);
    await expect(registry.execute(id)).resolves.toBeUndefined();
    expect(ran).toEqual([]);
    expect(error).not.toHaveBeenCalled();
    if (warning) expect(warn).toHaveBeenCalledWith(warning);
    else expect(warn).not.toHaveBeenCalled();
  });

  it.each([
    ['throws', () => {
      throw new Error('boom');
    }],
    ['rejects', () => Promise.reject(new Error('boom'))],
  ])('logs one error naming the id when the action %s, and still completes', async (_name, run) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const registry = new CommandRegistry();
    registry.register(command('x.fails', { run }));
    await expect(registry.execute('x.fails')).resolves.toBeUndefined();
    expect(error).toHaveBeenCalledTimes(1);
    expect(error.mock.calls[0]?.[0]).toBe('[commands] 执行失败 x.fails');
  });

  it('completes after an asynchronous action has finished', async () => {
    const registry = new CommandRegistry();
    let done = false;
    registry.register(command('x.slow', { run: () => new Promise<void>((r) => setTimeout(() => ((done = true), r()), 5)) }));
    await registry.execute('x.slow');
    expect(done).toBe(true);
  });
});
