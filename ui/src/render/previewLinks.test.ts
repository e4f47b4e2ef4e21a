import { describe, expect, it } from 'vitest';
import { bindPreviewLinks } from './previewLinks';

describe('links in the preview', () => {
  it.each([
    ['a relative file link', '<a href="other.md">x</a>', {}, true],
    ['a mail link', '<a href="mailto:a@b.c">x</a>', {}, true],
    ['a fragment', '<a href="#md-top">x</a>', {}, false],
    ['a web link, left to the link rule', '<a href="https://x.test" target="_blank">x</a>', {}, false],
    ['a Ctrl click, left to the link rule', '<a href="mailto:a@b.c">x</a>', { ctrlKey: true }, false],
  ])('%s: navigation prevented %s', (_name, html, keys, prevented) => {
    const div = document.createElement('div');
    div.innerHTML = html;
    document.body.append(div);
    const unbind = bindPreviewLinks(div);
    const event = new MouseEvent('click', { bubbles: true, cancelable: true, ...keys });
    div.querySelector('a')!.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(prevented);
    unbind();
    div.remove();
  });
});
