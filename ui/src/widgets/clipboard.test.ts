import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  applyInlineStyles,
  CODE_IN_BLOCK_STYLE,
  copyViaExecCommand,
  HIGHLIGHT_STYLES,
  INLINE_CODE_STYLE,
  readClipboardText,
  TAG_STYLES,
  writeClipboardHtml,
  writeClipboardText,
} from './clipboard';
import { toRichHtml } from '../export/richText';

const native = vi.hoisted(() => ({ writeRichClipboard: vi.fn<(html: string, text: string) => Promise<null>>() }));
vi.mock('../bridge/commands', () => native);

function styled(html: string): HTMLElement {
  const root = document.createElement('div');
  root.innerHTML = html;
  applyInlineStyles(root);
  return root;
}

describe('applyInlineStyles', () => {
  it.each([
    ['a heading', '<h2 id="x">t</h2>', 'h2', TAG_STYLES.H2],
    ['code inside a block', '<pre><code class="hljs language-js">x</code></pre>', 'code', CODE_IN_BLOCK_STYLE],
    ['inline code', '<p><code>x</code></p>', 'code', INLINE_CODE_STYLE],
    ['code deep inside a block', '<pre><span><code>x</code></span></pre>', 'code', CODE_IN_BLOCK_STYLE],
    ['a highlighted span by its first known class', '<pre><code><span class="x hljs-string hljs-number">s</span></code></pre>', 'span', HIGHLIGHT_STYLES['hljs-string']],
    ['a link that also carries a highlight class', '<a class="hljs-keyword" href="#">l</a>', 'a', 'color:#0969da;text-decoration:none'],
    ['a style of its own is replaced', '<p style="color:red">t</p>', 'p', 'margin:0 0 1em'],
    ['table cells', '<table><tr><th>h</th><td>d</td></tr></table>', 'td', TAG_STYLES.TD],
  ])('%s', (_case, html, selector, style) => {
    expect(styled(html).querySelector(selector)!.getAttribute('style')).toBe(style);
  });

  it('leaves unknown elements and the root itself as they were', () => {
    const root = styled('<span style="color:red">a</span><section class="footnotes">b</section>');
    expect(root.querySelector('span')!.getAttribute('style')).toBe('color:red');
    expect(root.querySelector('section')!.hasAttribute('style')).toBe(false);
    expect(root.hasAttribute('style')).toBe(false);
  });
});

describe('toRichHtml', () => {
  it('wraps the styled document in the wrapper style, with the font names kept inside the attribute', () => {
    const html = toRichHtml('# T\n\n**b** and [l](https://x.org)\n\n```js\nconst a = "s";\n```');
    const holder = document.createElement('div');
    holder.innerHTML = html;
    const wrapper = holder.firstElementChild as HTMLElement;
    expect(holder.children).toHaveLength(1);
    expect(wrapper.getAttribute('style')).toBe(
      'font-family:-apple-system,"PingFang SC","Microsoft YaHei",sans-serif;font-size:15px;line-height:1.75;color:#24292f;background:#ffffff;padding:4px 0',
    );
    expect(wrapper.querySelector('h1')!.getAttribute('style')).toBe(TAG_STYLES.H1);
    expect(wrapper.querySelector('strong')!.getAttribute('style')).toBe('font-weight:600');
    expect(wrapper.querySelector('pre code')!.getAttribute('style')).toBe(CODE_IN_BLOCK_STYLE);
    expect(wrapper.querySelector('.hljs-string')!.getAttribute('style')).toBe('color:#0a3069');
  });
});

/** The page's copy command as the engine runs it: a copy event whose data the test reads back. */
function fakeCopyCommand(outcome: 'copies' | 'refuses' | 'throws' = 'copies') {
  const copied: Record<string, string>[] = [];
  const exec = vi.fn((command: string) => {
    if (outcome === 'throws') throw new Error('no copy here');
    if (command !== 'copy' || outcome === 'refuses') return false;
    const data: Record<string, string> = {};
    const event = new Event('copy', { cancelable: true }) as ClipboardEvent;
    Object.defineProperty(event, 'clipboardData', { value: { setData: (type: string, value: string) => (data[type] = value) } });
    const selected = document.getSelection()!.toString();
    document.dispatchEvent(event);
    copied.push({ selected, ...data });
    return event.defaultPrevented;
  });
  Object.defineProperty(document, 'execCommand', { value: exec, configurable: true });
  return { exec, copied };
}

function stubClipboard(clipboard: Partial<Clipboard> | undefined) {
  vi.stubGlobal('navigator', { ...navigator, clipboard });
}

describe('copyViaExecCommand', () => {
  afterEach(() => {
    document.body.replaceChildren();
  });

  it('copies both forms and gives the page back its selection and its elements', () => {
    const { copied } = fakeCopyCommand();
    document.body.innerHTML = '<p id="mine">keep this</p>';
    const range = document.createRange();
    range.selectNodeContents(document.getElementById('mine')!);
    document.getSelection()!.addRange(range);

    expect(copyViaExecCommand('<b>bold</b>', '**bold**')).toBe(true);
    expect(copied).toEqual([{ selected: 'bold', 'text/html': '<b>bold</b>', 'text/plain': '**bold**' }]);
    expect(document.body.children).toHaveLength(1);
    expect(document.getSelection()!.toString()).toBe('keep this');
  });

  it('without HTML it selects the text and offers no empty HTML part', () => {
    const { copied } = fakeCopyCommand();
    expect(copyViaExecCommand('', 'plain')).toBe(true);
    expect(copied).toEqual([{ selected: 'plain', 'text/plain': 'plain' }]);
  });

  it.each(['refuses', 'throws'] as const)('answers false when the command %s, and cleans up', (outcome) => {
    fakeCopyCommand(outcome);
    expect(copyViaExecCommand('<i>x</i>', 'x')).toBe(false);
    expect(document.body.children).toHaveLength(0);
  });
});

describe('the asynchronous clipboard and its fallbacks', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('writeClipboardText: written, refused, or missing', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { copied } = fakeCopyCommand();

    const writeText = vi.fn().mockResolvedValue(undefined);
    stubClipboard({ writeText });
    expect(await writeClipboardText('one')).toBe(true);
    expect(writeText).toHaveBeenCalledWith('one');
    expect(copied).toHaveLength(0);

    stubClipboard({ writeText: vi.fn().mockRejectedValue(new Error('NotAllowedError')) });
    expect(await writeClipboardText('two')).toBe(true);
    expect(warn).toHaveBeenCalledWith('[clipboard] 写入纯文本被拒绝，降级到 execCommand', expect.any(Error));

    stubClipboard(undefined);
    expect(await writeClipboardText('three')).toBe(true);
    expect(copied.map((c) => c['text/plain'])).toEqual(['two', 'three']);
  });

  it('writeClipboardHtml: the native side takes the markup and the text as they are, before the page tries', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { copied } = fakeCopyCommand();
    const write = vi.fn().mockResolvedValue(undefined);
    stubClipboard({ write });
    vi.stubGlobal('ClipboardItem', class {});
    native.writeRichClipboard.mockResolvedValueOnce(null);
    const html = '<div style="font-family:-apple-system,&quot;PingFang SC&quot;"><p style="margin:0 0 1em">x</p></div>';
    expect(await writeClipboardHtml(html, '# x\n')).toBe(true);
    expect(native.writeRichClipboard).toHaveBeenCalledWith(html, '# x\n');
    expect(write).not.toHaveBeenCalled();
    expect(copied).toHaveLength(0);
    expect(warn).not.toHaveBeenCalled();

    native.writeRichClipboard.mockRejectedValueOnce('复制的内容超过 64 MiB，未写入剪贴板');
    expect(await writeClipboardHtml('<b>x</b>', 'x')).toBe(true);
    expect(warn).toHaveBeenCalledWith('[clipboard] 原生剪贴板写入失败，改用网页剪贴板', '复制的内容超过 64 MiB，未写入剪贴板');
    expect(write).toHaveBeenCalledOnce();
  });

  it('writeClipboardHtml without the native side: one item with both forms, else the copy command with both', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    native.writeRichClipboard.mockRejectedValue('Command write_rich_clipboard not allowed by ACL');
    const { copied } = fakeCopyCommand();
    class FakeItem {
      constructor(readonly items: Record<string, Blob>) {}
    }
    vi.stubGlobal('ClipboardItem', FakeItem);

    const write = vi.fn().mockResolvedValue(undefined);
    stubClipboard({ write });
    expect(await writeClipboardHtml('<b>x</b>', 'x')).toBe(true);
    const [[items]] = write.mock.calls as [[FakeItem[]]];
    expect(items).toHaveLength(1);
    expect(Object.keys(items[0]!.items).sort()).toEqual(['text/html', 'text/plain']);
    expect(items[0]!.items['text/html']!.type).toBe('text/html');
    expect(items[0]!.items['text/html']!.size).toBe('<b>x</b>'.length);
    expect(copied).toHaveLength(0);

    stubClipboard({ write: vi.fn().mockRejectedValue(new Error('denied')) });
    expect(await writeClipboardHtml('<b>y</b>', 'y')).toBe(true);
    expect(warn).toHaveBeenCalledWith('[clipboard] 异步剪贴板不可用，降级到 execCommand', expect.any(Error));

    vi.stubGlobal('ClipboardItem', undefined);
    stubClipboard({ write });
    expect(await writeClipboardHtml('<b>z</b>', 'z')).toBe(true);
    expect(write).toHaveBeenCalledOnce();
    expect(copied).toEqual([
      { selected: 'y', 'text/html': '<b>y</b>', 'text/plain': 'y' },
      { selected: 'z', 'text/html': '<b>z</b>', 'text/plain': 'z' },
    ]);

    fakeCopyCommand('refuses');
    expect(await writeClipboardHtml('<b>w</b>', 'w')).toBe(false);
  });

  it('readClipboardText: the text, or null when refused or missing', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    stubClipboard({ readText: vi.fn().mockResolvedValue('from the clipboard') });
    expect(await readClipboardText()).toBe('from the clipboard');
    stubClipboard({ readText: vi.fn().mockRejectedValue(new Error('denied')) });
    expect(await readClipboardText()).toBeNull();
    expect(warn).toHaveBeenCalledWith('[clipboard] 读取剪贴板被拒绝', expect.any(Error));
    stubClipboard(undefined);
    expect(await readClipboardText()).toBeNull();
  });
});
