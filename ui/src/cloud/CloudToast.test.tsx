import { act } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { render } from '../shell/testing';
import { reportClipboardFailure } from '../editor/operations';
import { CloudToast } from './CloudToast';
import { useCloudStore } from './cloudStore';

const initial = useCloudStore.getState();
beforeEach(() => {
  useCloudStore.setState(initial, true);
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

const store = () => useCloudStore.getState();
const change = (update: () => void) => act(update);
const pass = (ms: number) => act(() => vi.advanceTimersByTime(ms));

function toast() {
  const { container } = render(<CloudToast />);
  return () => {
    const box = container.querySelector('.cloud-toast');
    return box && { className: box.className, role: box.getAttribute('role'), text: box.textContent };
  };
}

it('shows a notice for 3000 ms', () => {
  const shown = toast();
  expect(shown()).toBeNull();
  change(() => store().setNotice('已上传到云文档：a.md'));
  expect(shown()).toEqual({ className: 'cloud-toast ok', role: 'status', text: '✓ 已上传到云文档：a.md' });
  pass(2999);
  expect(shown()).not.toBeNull();
  pass(1);
  expect(shown()).toBeNull();
});

it('shows an error without the "Error:" of a converted failure, and prefers it to a notice', () => {
  const shown = toast();
  change(() => useCloudStore.setState({ notice: '云端已是最新', error: 'Error:   登录已失效，请重新登录' }));
  expect(shown()).toMatchObject({ className: 'cloud-toast err', text: '⚠ 登录已失效，请重新登录' });
});

it('restarts the time for a new message, switching to its kind', () => {
  const shown = toast();
  change(() => store().setError('上传失败：网络请求失败：timeout'));
  pass(2000);
  change(() => store().setNotice('已是最新版本'));
  expect(shown()).toMatchObject({ className: 'cloud-toast ok', text: '✓ 已是最新版本' });
  pass(2999);
  expect(shown()).not.toBeNull();
  pass(1);
  expect(shown()).toBeNull();
});

it('keeps its time when the store is cleared meanwhile', () => {
  const shown = toast();
  change(() => store().setError('同步失败'));
  pass(1000);
  change(() => useCloudStore.setState({ error: null, notice: null }));
  expect(shown()).toMatchObject({ text: '⚠ 同步失败' });
  pass(2000);
  expect(shown()).toBeNull();
});

it('does not clear the store when it hides', () => {
  const shown = toast();
  change(() => store().setNotice('完成'));
  pass(3000);
  expect(shown()).toBeNull();
  expect(store().notice).toBe('完成');
});

it('leaves no timer behind when it unmounts', () => {
  const { container, unmount } = render(<CloudToast />);
  change(() => store().setNotice('x'));
  expect(container.querySelector('.cloud-toast')).not.toBeNull();
  expect(vi.getTimerCount()).toBe(1);
  unmount();
  expect(vi.getTimerCount()).toBe(0);
});

it('shows the same message again each time it is set, after it has gone and while it shows', () => {
  const shown = toast();
  for (const set of [
    () => store().setError('上传失败：网络请求失败：refused'),
    () => store().setNotice('已是最新版本'),
    () => reportClipboardFailure('复制', '剪贴板不可用'),
  ]) {
    change(set);
    pass(3000);
    expect(shown()).toBeNull();
    change(set);
    expect(shown()).not.toBeNull();
    pass(2000);
    change(set);
    pass(2999);
    expect(shown()).not.toBeNull();
    pass(1);
    expect(shown()).toBeNull();
  }
});
