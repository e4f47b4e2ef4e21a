import { act } from 'react';
import { beforeEach, describe, expect, it } from 'vitest';
import { fire, mouseDown, render } from '../shell/testing';
import { useUiStore } from '../state/uiStore';
import { ImageStrategyDialog } from './ImageStrategyDialog';

const initial = useUiStore.getState();
beforeEach(() => useUiStore.setState(initial, true));

/** Opens the question for one file and answers how it was settled. */
function ask() {
  const view = render(<ImageStrategyDialog />);
  let answer: unknown = 'pending';
  act(() => {
    void useUiStore
      .getState()
      .requestImageStrategy('image-20260105-090703-1.png')
      .then((value) => (answer = value));
  });
  const settled = async () => {
    await act(async () => {});
    return answer;
  };
  return { ...view, settled };
}

describe('the image-strategy question', () => {
  it('shows the file name and the three strategies in order, and nothing while no question is pending', () => {
    const empty = render(<ImageStrategyDialog />);
    expect(empty.container.innerHTML).toBe('');
    const { container } = ask();
    expect(container.querySelector('.strategy-file')!.textContent).toBe('image-20260105-090703-1.png');
    expect([...container.querySelectorAll('.strategy-option .strategy-title')].map((e) => e.textContent)).toEqual([
      '复制到资源目录',
      '内嵌为 Base64',
      '引用原图路径',
    ]);
  });

  it.each(['assetDir', 'base64', 'original'])('answers %s for its option and closes', async (strategy) => {
    const { container, settled } = ask();
    fire(container.querySelector(`[data-strategy="${strategy}"]`)!, new MouseEvent('click', { bubbles: true }));
    expect(await settled()).toBe(strategy);
    expect(container.querySelector('.overlay')).toBeNull();
    expect(useUiStore.getState().imageStrategyRequest).toBeNull();
  });

  it.each([
    ['the backdrop', (c: HTMLElement) => fire(c.querySelector('.overlay')!, mouseDown())],
    ['✕', (c: HTMLElement) => fire(c.querySelector('.icon-btn')!, new MouseEvent('click', { bubbles: true }))],
    ['取消', (c: HTMLElement) => fire(c.querySelector('.ghost-btn')!, new MouseEvent('click', { bubbles: true }))],
  ])('answers none through %s', async (_, act) => {
    const { container, settled } = ask();
    act(container);
    expect(await settled()).toBeNull();
  });

  it('a press inside the box answers nothing', async () => {
    const { container, settled } = ask();
    fire(container.querySelector('.strategy-file')!, mouseDown());
    expect(await settled()).toBe('pending');
    expect(container.querySelector('.dialog')).not.toBeNull();
  });
});
