import { act } from 'react';
import { expect, it, vi } from 'vitest';
import { ErrorBoundary } from './ErrorBoundary';
import { render } from './testing';

let broken = true;
function Fragile() {
  if (broken) throw new Error('视图坏了');
  return <p className="fine">好了</p>;
}

it('shows the error screen with the message and the component stack, and retries on 重试', () => {
  const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
  broken = true;
  const { container } = render(
    <ErrorBoundary>
      <Fragile />
    </ErrorBoundary>,
  );
  expect(container.querySelector('.error-boundary h1')?.textContent).toBe('界面渲染出错');
  expect(container.querySelector('.error-message')?.textContent).toBe('视图坏了');
  expect(container.querySelector('.error-stack')?.textContent).toMatch(/^at Fragile/);
  expect([...container.querySelectorAll('.error-actions button')].map((b) => b.textContent)).toEqual([
    '重试',
    '重新加载',
    '清空本地数据并重载',
  ]);
  expect(logged).toHaveBeenCalledWith('[ErrorBoundary] 渲染异常', new Error('视图坏了'), expect.stringContaining('Fragile'));

  broken = false;
  act(() => container.querySelector<HTMLButtonElement>('.error-actions button')!.click());
  expect(container.querySelector('.error-boundary')).toBeNull();
  expect(container.querySelector('.fine')?.textContent).toBe('好了');
});
