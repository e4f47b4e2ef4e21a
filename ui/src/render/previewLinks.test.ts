import { describe, expect, it } from 'vitest';
import { stubCommands } from '../bridge/fakeChannel';
import { bindPreviewLinks } from './previewLinks';

// Opening with the system goes through the opener family; the calls are what the stand-in sees.
// Relative addresses resolve against the app's own page, as in the program.
const base = document.createElement('base');
base.href = 'zuvra://localhost/index.html';
document.head.append(base);

describe('links in the preview', () => {
  const plain = {};
  const ctrl = { ctrlKey: true };
  const shift = { shiftKey: true };
  const meta = { metaKey: true };
  const middle = { button: 1 };
  it.each([
    ['a relative file link', '<a href="other.md">x</a>', 'click', plain, true, false],
    ['a relative image link with Ctrl', '<a href="icon-32.png">x</a>', 'click', ctrl, true, false],
    ['a relative file link with Shift', '<a href="other.md">x</a>', 'click', shift, true, false],
    ['a relative file link with Meta', '<a href="other.md">x</a>', 'click', meta, true, false],
    ['a relative file link, middle button', '<a href="other.md">x</a>', 'auxclick', middle, true, false],
    ['a file: link with Ctrl', '<a href="file:///etc/passwd">x</a>', 'click', ctrl, true, false],
    ['a mail link', '<a href="mailto:a@b.c">x</a>', 'click', plain, true, false],
    ['a fragment', '<a href="#md-top">x</a>', 'click', plain, false, false],
    ['a fragment with Ctrl', '<a href="#md-top">x</a>', 'click', ctrl, false, false],
    ['a fragment, middle button', '<a href="#md-top">x</a>', 'auxclick', middle, true, false],
    ['a web link, opened by the link rule', '<a href="https://x.test/" target="_blank">x</a>', 'click', plain, true, true],
    ['a mail link with Ctrl, opened by the link rule', '<a href="mailto:a@b.c">x</a>', 'click', ctrl, true, true],
    ['a web link, middle button', '<a href="https://x.test/" target="_blank">x</a>', 'auxclick', middle, true, false],
    ['a web link with Meta', '<a href="https://x.test/" target="_blank">x</a>', 'click', meta, true, false],
  ])('%s: %s (navigation prevented %s, opened %s)', async (_name, html, type, init, prevented, opens) => {
    const calls = stubCommands({}, () => null);
    const div = document.createElement('div');
    div.innerHTML = html;
    document.body.append(div);
    const unbind = bindPreviewLinks(div);
    const event = new MouseEvent(type, { bubbles: true, cancelable: true, composed: true, ...init });
    div.querySelector('a')!.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(prevented);
    await Promise.resolve();
    const href = div.querySelector('a')!.getAttribute('href');
    expect(calls).toEqual(opens ? [{ name: 'opener|open_url', args: { url: href } }] : []);
    unbind();
    div.remove();
  });
});
