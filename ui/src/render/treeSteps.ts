// The pipeline's own small tree steps. Each changes the HTML tree in place and takes no options.
import type { Element, ElementContent, Root, RootContent } from 'hast';
import type { VFile } from 'vfile';

type Parent = Root | Element;

/** Calls `visit` for every element below `tree` in document order (each element before its children). */
export function eachElement(tree: Parent, visit: (element: Element, parent: Parent, index: number) => void) {
  const stack: [Parent, number][] = [[tree, 0]];
  while (stack.length > 0) {
    const top = stack[stack.length - 1]!;
    const [parent, index] = top;
    if (index >= parent.children.length) {
      stack.pop();
      continue;
    }
    top[1] = index + 1;
    const child = parent.children[index]!;
    if (child.type !== 'element') continue;
    visit(child, parent, index);
    stack.push([child, 0]);
  }
}

// A scheme is the text before the first ":" when no "/", "?" or "#" comes before it (the sanitiser's rule).
const SCHEME = /^([^:/?#]+):/;

/**
 * Schemes compare without regard to case (RFC 3986), the sanitiser's protocol list does not: lower-case the
 * scheme of every `href` and `src` first, so that "HTTPS://x" is kept as a link.
 */
export function rehypeLowerCaseSchemes() {
  return (tree: Root) => {
    eachElement(tree, (element) => {
      for (const key of ['href', 'src'] as const) {
        const value = element.properties[key];
        if (typeof value !== 'string') continue;
        const scheme = SCHEME.exec(value);
        if (scheme && scheme[1] !== scheme[1]!.toLowerCase()) {
          element.properties[key] = scheme[1]!.toLowerCase() + value.slice(scheme[1]!.length);
        }
      }
    });
  };
}

/** Whether a property is set; the sanitiser turns a marker property into the empty string. */
const present = (value: unknown) => value !== undefined && value !== null && value !== false;

/** The sanitiser's prefix for every `id` and `name`. */
export const CLOBBER_PREFIX = 'md-';

/**
 * The sanitiser prefixed the ids of footnote references, notes and the notes' label; the links between them
 * get the same prefix so that each still names its target.
 */
export function rehypeFootnoteLinks() {
  return (tree: Root) => {
    eachElement(tree, (element) => {
      if (element.tagName !== 'a') return;
      const { properties } = element;
      const isRef = present(properties.dataFootnoteRef);
      if (!isRef && !present(properties.dataFootnoteBackref)) return;
      if (typeof properties.href === 'string' && properties.href.startsWith('#')) {
        properties.href = '#' + CLOBBER_PREFIX + properties.href.slice(1);
      }
      if (isRef && present(properties.ariaDescribedBy)) {
        const names = Array.isArray(properties.ariaDescribedBy)
          ? properties.ariaDescribedBy
          : String(properties.ariaDescribedBy).split(/\s+/);
        properties.ariaDescribedBy = names.map((name) => CLOBBER_PREFIX + String(name));
      }
    });
  };
}

/**
 * Every element that comes from a place in the source carries its 1-based start line as `data-source-line`.
 * The block-wise preview renders a block with text in front of it and passes, in `file.data`, how many lines
 * to take off so that the lines count from the block's own start.
 */
export function rehypeSourceLines() {
  return (tree: Root, file: VFile) => {
    const shift = typeof file.data.sourceLineShift === 'number' ? file.data.sourceLineShift : 0;
    eachElement(tree, (element) => {
      const line = element.position?.start.line;
      if (typeof line === 'number' && Number.isFinite(line)) {
        element.properties.dataSourceLine = String(line - shift);
      }
    });
  };
}

declare module 'vfile' {
  interface DataMap {
    /** Lines of text in front of the rendered block (block-wise rendering only). */
    sourceLineShift: number;
  }
}

const classesOf = (element: Element): string[] => {
  const value = element.properties.className;
  if (Array.isArray(value)) return value.map(String);
  return typeof value === 'string' ? (value as string).split(/\s+/) : [];
};

const textOf = (node: ElementContent | RootContent): string => {
  if (node.type === 'text') return node.value;
  if (node.type === 'element') return node.children.map(textOf).join('');
  return '';
};

/** Replaces `pre` > `code.language-mermaid` (or `.mermaid`) by the diagram placeholder. */
export function rehypeMermaidBlocks() {
  return (tree: Root) => {
    const walk = (parent: Parent) => {
      const children = parent.children;
      for (let i = 0; i < children.length; i++) {
        const child = children[i]!;
        if (child.type !== 'element') continue;
        const first = child.tagName === 'pre' ? child.children[0] : undefined;
        if (first && first.type === 'element' && first.tagName === 'code') {
          const classes = classesOf(first);
          if (classes.includes('language-mermaid') || classes.includes('mermaid')) {
            children[i] = {
              type: 'element',
              tagName: 'div',
              properties: { className: ['mermaid-block'], dataMermaid: 'true' },
              children: [
                {
                  type: 'element',
                  tagName: 'pre',
                  properties: { className: ['mermaid'] },
                  children: [{ type: 'text', value: textOf(first) }],
                },
              ],
            };
            continue;
          }
        }
        walk(child);
      }
    };
    walk(tree);
  };
}

const WEB_ADDRESS = /^https?:\/\//i;

/** Links to web addresses open in a new window, without the opener or a referrer. */
export function rehypeExternalLinks() {
  return (tree: Root) => {
    eachElement(tree, (element) => {
      if (element.tagName !== 'a') return;
      const href = element.properties.href;
      if (href === undefined || href === null || !WEB_ADDRESS.test(String(href))) return;
      element.properties.target = '_blank';
      element.properties.rel = ['noopener', 'noreferrer', 'nofollow'];
    });
  };
}
