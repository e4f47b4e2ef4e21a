import { expect, it, vi } from 'vitest';
import { renderMarkdown } from './pipeline';

// A math stage that throws stands for any stage failing.
vi.mock('rehype-katex', () => ({
  default: () => () => {
    throw new Error('stage failed');
  },
}));

it('answers the escaped source when a stage throws, and does not store it', () => {
  const error = vi.spyOn(console, 'error').mockImplementation(() => {});
  const text = 'a & b < c > "d"';
  const first = renderMarkdown(text);
  expect(first).toMatchObject({
    html: '<pre class="md-render-error">a &amp; b &lt; c &gt; "d"</pre>',
    cached: false,
  });
  expect(error).toHaveBeenCalledWith('[markdown] 渲染失败，降级为纯文本', expect.any(Error));
  expect(renderMarkdown(text).cached).toBe(false);
  expect(error).toHaveBeenCalledTimes(2);
});
