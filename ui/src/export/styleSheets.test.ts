import { describe, expect, it } from 'vitest';
import { exportCss } from './styleSheets';

/** The colour the export style sheet gives an element of `className` inside the export view. */
function colourOf(className: string): string | undefined {
  const style = document.createElement('style');
  style.textContent = exportCss;
  document.head.append(style);
  try {
    const rules = [...style.sheet!.cssRules].filter((rule): rule is CSSStyleRule => rule instanceof CSSStyleRule);
    const rule = rules.find((candidate) =>
      candidate.selectorText.split(',').some((selector) => selector.trim() === `.export-root .${className}`),
    );
    return rule?.style.color;
  } finally {
    style.remove();
  }
}

describe('code highlighting in exports', () => {
  it.each([
    ['hljs-comment', '#6e7781'],
    ['hljs-keyword', '#cf222e'],
    ['hljs-string', '#0a3069'],
    ['hljs-number', '#0550ae'],
    ['hljs-title', '#8250df'],
    ['hljs-attr', '#953800'],
    // CSS property names and HTML attribute names carry this class.
    ['hljs-attribute', '#953800'],
    ['hljs-variable', '#953800'],
    ['hljs-type', '#116329'],
  ])('colours .%s', (className, colour) => {
    expect([className, colourOf(className)]).toEqual([className, colour]);
  });
});
