import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ContextMenu, type ContextMenuItem } from './ContextMenu';
import { fire, key, mouseDown, render } from '../shell/testing';

const VIEWPORT = { width: 1000, height: 700 };

let menuHeight = 0;
beforeEach(() => {
  vi.stubGlobal('innerWidth', VIEWPORT.width);
  vi.stubGlobal('innerHeight', VIEWPORT.height);
  // jsdom lays nothing out: the menu's measured height is what the case says.
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.classList.contains('context-menu') ? menuHeight : 0;
  });
});
afterEach(() => {
  menuHeight = 0;
});

const items = (...entries: ContextMenuItem[]) => entries;
const menuOf = (container: HTMLElement) => container.querySelector<HTMLElement>('.context-menu')!;
const placement = (container: HTMLElement) => ({ left: menuOf(container).style.left, top: menuOf(container).style.top });

describe('placement', () => {
  it.each([
    ['where the pointer is when it fits', 300, 200, 120, { left: '300px', top: '200px' }],
    ['up and to the left at the bottom-right corner', 995, 695, 120, { left: '792px', top: '572px' }],
    ['inside the left and top edges', 2, 3, 120, { left: '8px', top: '8px' }],
    ['exactly at the last place that fits', 792, 572, 120, { left: '792px', top: '572px' }],
    ['pinned below the top when taller than the window', 400, 300, 900, { left: '400px', top: '8px' }],
  ])('%s', (_what, x, y, height, expected) => {
    menuHeight = height;
    const { container } = render(<ContextMenu x={x} y={y} items={items({ label: 'a' })} onClose={() => {}} />);
    expect(placement(container)).toEqual(expected);
  });

  it('moves again when it is reopened elsewhere or its items change', () => {
    menuHeight = 100;
    const onClose = () => {};
    const { container, rerender } = render(<ContextMenu x={100} y={100} items={items({ label: 'a' })} onClose={onClose} />);
    rerender(<ContextMenu x={990} y={100} items={items({ label: 'a' })} onClose={onClose} />);
    expect(placement(container)).toEqual({ left: '792px', top: '100px' });
    menuHeight = 650;
    rerender(<ContextMenu x={990} y={100} items={items({ label: 'a' }, { label: 'b' })} onClose={onClose} />);
    expect(placement(container)).toEqual({ left: '792px', top: '42px' });
  });
});

describe('choosing and closing', () => {
  it('runs an enabled entry and then closes; a disabled entry does nothing', () => {
    const calls: string[] = [];
    const { container } = render(
      <ContextMenu
        x={10}
        y={10}
        items={items(
          { label: '重命名', hint: 'F2', onClick: () => calls.push('rename') },
          { label: '', separator: true },
          { label: '删除', danger: true, disabled: true, onClick: () => calls.push('delete') },
        )}
        onClose={() => calls.push('close')}
      />,
    );
    const buttons = container.querySelectorAll('button');
    expect([...buttons].map((button) => button.textContent)).toEqual(['重命名F2', '删除']);
    expect(container.querySelectorAll('.context-menu-separator')).toHaveLength(1);
    buttons[1]!.click();
    expect(calls).toEqual([]);
    buttons[0]!.click();
    expect(calls).toEqual(['rename', 'close']);
  });

  it('closes on a press outside, not on one inside', () => {
    const onClose = vi.fn();
    const { container } = render(<ContextMenu x={10} y={10} items={items({ label: 'a' })} onClose={onClose} />);
    fire(menuOf(container), mouseDown());
    expect(onClose).not.toHaveBeenCalled();
    fire(document.body, mouseDown());
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('takes Escape for itself: the focused field underneath never sees it', () => {
    const field = document.createElement('input');
    document.body.append(field);
    const fieldKeys = vi.fn();
    field.addEventListener('keydown', fieldKeys);
    const onClose = vi.fn();
    render(<ContextMenu x={10} y={10} items={items({ label: 'a' })} onClose={onClose} />);
    fire(field, key('a'));
    expect(fieldKeys).toHaveBeenCalledTimes(1);
    expect(onClose).not.toHaveBeenCalled();
    fire(field, key('Escape'));
    expect(onClose).toHaveBeenCalledOnce();
    expect(fieldKeys).toHaveBeenCalledTimes(1);
    field.remove();
  });

  it('suppresses the browser menu on itself', () => {
    const { container } = render(<ContextMenu x={10} y={10} items={items({ label: 'a' })} onClose={() => {}} />);
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    fire(menuOf(container), event);
    expect(event.defaultPrevented).toBe(true);
  });
});
