import { describe, expect, it } from 'vitest';
import { PromptDialog } from './PromptDialog';
import { fire, key, mouseDown, render } from '../shell/testing';

function prompt(defaultValue?: string) {
  const calls: unknown[] = [];
  const view = render(
    <PromptDialog
      title="重命名"
      label="新名称"
      defaultValue={defaultValue}
      onSelect={(value) => calls.push(['select', value])}
      onClose={() => calls.push('close')}
    />,
  );
  const input = view.container.querySelector<HTMLInputElement>('.text-input-field')!;
  const type = (text: string) => {
    // React tracks the value it last rendered; the native setter makes the change visible to it.
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
    fire(input, new Event('input', { bubbles: true }));
  };
  const button = (text: string) =>
    [...view.container.querySelectorAll('button')].find((candidate) => candidate.textContent === text)!;
  return { ...view, calls, input, type, button };
}

describe('preselection', () => {
  it.each([
    ['report.final.md', 'report.final'],
    ['.gitignore', '.gitignore'],
    ['README', 'README'],
    ['a.b', 'a'],
    ['', ''],
  ])('of %j selects %j, focused', (name, selected) => {
    const { input } = prompt(name);
    expect(document.activeElement).toBe(input);
    expect(input.value.slice(input.selectionStart!, input.selectionEnd!)).toBe(selected);
  });

  it('follows a new default value', () => {
    const { input, type, rerender } = prompt('old.md');
    type('typed');
    rerender(<PromptDialog title="t" defaultValue="new name.txt" onSelect={() => {}} onClose={() => {}} />);
    expect(input.value).toBe('new name.txt');
    expect(input.value.slice(input.selectionStart!, input.selectionEnd!)).toBe('new name');
  });
});

describe('answers', () => {
  it.each([
    ['Enter', (p: ReturnType<typeof prompt>) => fire(p.input, key('Enter')), '  周报 v2.md '],
    ['the confirming button', (p: ReturnType<typeof prompt>) => p.button('确定').click(), '周报'],
  ])('confirm with %s: the trimmed text, then close', (_how, confirm, typed) => {
    const p = prompt('x.md');
    p.type(typed);
    confirm(p);
    expect(p.calls).toEqual([['select', typed.trim()], 'close']);
  });

  it('passes the empty text, not null, for an input of spaces', () => {
    const p = prompt('x.md');
    p.type('   ');
    fire(p.input, key('Enter'));
    expect(p.calls).toEqual([['select', ''], 'close']);
  });

  it.each([
    ['Escape', (p: ReturnType<typeof prompt>) => fire(p.input, key('Escape'))],
    ['the close button', (p: ReturnType<typeof prompt>) => p.button('✕').click()],
    ['取消', (p: ReturnType<typeof prompt>) => p.button('取消').click()],
    ['a press on the backdrop', (p: ReturnType<typeof prompt>) => fire(p.container.querySelector('.overlay')!, mouseDown())],
  ])('cancel with %s: null, then close', (_how, cancel) => {
    const p = prompt('x.md');
    cancel(p);
    expect(p.calls).toEqual([['select', null], 'close']);
  });

  it('ignores presses inside the box', () => {
    const p = prompt('x.md');
    fire(p.input, mouseDown());
    fire(p.container.querySelector('.dialog-body')!, mouseDown());
    expect(p.calls).toEqual([]);
  });
});
