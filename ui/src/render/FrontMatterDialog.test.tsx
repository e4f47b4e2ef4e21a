import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fire, mouseDown, render } from '../shell/testing';
import { useUiStore } from '../state/uiStore';
import { FrontMatterEditor } from './FrontMatterDialog';

const open = () => act(() => useUiStore.getState().setFrontMatterOpen(true));
const input = (el: Element, value: string) => {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
};
const click = (el: Element | null) => act(() => (el as HTMLElement).click());

afterEach(() => act(() => useUiStore.getState().setFrontMatterOpen(false)));

describe('FrontMatterEditor', () => {
  it('shows nothing without the flag or without a document', () => {
    const { container } = render(<FrontMatterEditor content="x" onSave={() => {}} />);
    expect(container.innerHTML).toBe('');
    open();
    const none = render(<FrontMatterEditor content={null} onSave={() => {}} />);
    expect(none.container.innerHTML).toBe('');
  });

  it('edits the rows, keeps them while the document changes, and saves into the document', () => {
    const onSave = vi.fn();
    open();
    const { container, rerender } = render(<FrontMatterEditor content={'---\ntitle: A\ntags: [x, y]\n---\n\nbody'} onSave={onSave} />);
    const keys = () => [...container.querySelectorAll<HTMLInputElement>('.fm-key')].map((e) => e.value);
    expect(keys()).toEqual(['title', 'tags']);
    expect(container.querySelectorAll('.fm-tag').length).toBe(1);

    rerender(<FrontMatterEditor content={'---\nother: 1\n---\n\nbody changed'} onSave={onSave} />);
    expect(keys()).toEqual(['title', 'tags']);

    input(container.querySelectorAll('.fm-value')[0]!, 'B');
    click(container.querySelectorAll('.fm-row .icon-btn')[1]!);
    click(container.querySelector('.link-btn'));
    input(container.querySelectorAll('.fm-key')[1]!, 'n');
    input(container.querySelectorAll('.fm-value')[1]!, '007');
    click(container.querySelector('.primary-btn'));
    expect(onSave).toHaveBeenCalledWith('---\ntitle: B\nn: 7\n---\n\nbody changed');
    expect(useUiStore.getState().frontMatterOpen).toBe(false);
    expect(container.innerHTML).toBe('');
  });

  it('explains an unreadable block, and closes without saving from cancel or the backdrop', () => {
    const onSave = vi.fn();
    open();
    const { container } = render(<FrontMatterEditor content={'---\na: [1\n---\nbody'} onSave={onSave} />);
    expect(container.querySelector('.fm-error')?.textContent).toMatch(/^当前 YAML 头无法解析：.+保存后会用下方表格内容重建。$/s);
    expect(container.querySelector('.muted')?.textContent).toBe('该文档没有 Front Matter 字段，点击下方"新增字段"添加。');
    fire(container.querySelector('.front-matter-dialog')!, mouseDown());
    expect(useUiStore.getState().frontMatterOpen).toBe(true);
    fire(container.querySelector('.modal-backdrop')!, mouseDown());
    expect(useUiStore.getState().frontMatterOpen).toBe(false);
    open();
    click(container.querySelector('.dialog-actions .btn'));
    expect(useUiStore.getState().frontMatterOpen).toBe(false);
    expect(onSave).not.toHaveBeenCalled();
  });
});
