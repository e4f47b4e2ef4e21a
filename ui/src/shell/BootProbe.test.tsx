import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { BootProbe } from './BootProbe';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLElement;
let root: Root;

beforeEach(() => {
  container = document.createElement('div');
  document.body.append(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

const json = (value: unknown) => new Response(JSON.stringify(value), { headers: { 'Content-Type': 'application/json' } });
const failure = (text: string) => new Response(JSON.stringify(text), { status: 500 });

/** Answers commands from a table; `onCall` runs while the call is in flight. */
function stubCommands(answers: Record<string, () => Response>, onCall: (name: string) => void = () => {}) {
  vi.stubGlobal('fetch', async (url: string) => {
    const name = decodeURIComponent(url.replace('ipc://localhost/', ''));
    onCall(name);
    const answer = answers[name];
    return answer ? answer() : failure(`Command ${name} not found`);
  });
}

async function mount() {
  await act(async () => root.render(<BootProbe />));
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

const text = (selector: string) => container.querySelector(selector)?.textContent;
const openedPaths = () => [...container.querySelectorAll('.open-file-path')].map((item) => item.textContent);

it('shows the version and the start-up file', async () => {
  stubCommands({ app_version: () => json('0.1.7'), startup_file: () => json('/home/u/笔记.md') });
  await mount();
  expect(text('.app h1')).toBe('Zuvra Markdown 全能编辑器');
  expect(text('.app-version')).toBe('0.1.7');
  expect(text('.startup-file')).toBe('/home/u/笔记.md');
});

it('shows a dash when there is no start-up file or the version call fails', async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  stubCommands({ startup_file: () => json(null) });
  await mount();
  expect(text('.app-version')).toBe('—');
  expect(text('.startup-file')).toBe('—');
});

it('lists files handed over while the start-up file is being asked for, and after', async () => {
  stubCommands({ app_version: () => json('0.1.7'), startup_file: () => json(null) }, (name) => {
    if (name === 'startup_file') window.__zuvra?.emit('open-file', '/a.md');
  });
  await mount();
  await act(async () => window.__zuvra?.emit('open-file', '/b c/d.md'));
  expect(openedPaths()).toEqual(['/a.md', '/b c/d.md']);
});
