import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { stubCommands, type ChannelCall } from './fakeChannel';
import { installLinkRule } from './links';

// Importing the module installed the rule on the window, as the bridge does at start-up.
let calls: ChannelCall[] = [];
let outcome: { prevented: boolean } | null = null;

// Runs after the rule (registered later on the same target): records what the rule left behind, then
// cancels the click so jsdom does not try to follow the link.
function recordThenCancel(event: Event) {
  outcome = { prevented: event.defaultPrevented };
  event.preventDefault();
}

beforeEach(() => {
  calls = stubCommands({}, () => null);
  outcome = null;
  window.addEventListener('click', recordThenCancel);
  // Relative addresses resolve against the app's own origin, as in the program.
  const base = document.createElement('base');
  base.href = 'zuvra://localhost/index.html';
  document.head.replaceChildren(base);
});

afterEach(() => {
  window.removeEventListener('click', recordThenCancel);
  document.body.replaceChildren();
});

function anchor(href: string | null, target?: string): HTMLAnchorElement {
  const a = document.createElement('a');
  if (href !== null) a.setAttribute('href', href);
  if (target) a.setAttribute('target', target);
  a.textContent = 'link';
  document.body.append(a);
  return a;
}

function click(element: Element, init: MouseEventInit = {}) {
  element.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, composed: true, ...init }));
}

/** The addresses handed to the opener. */
function opened(): string[] {
  return calls.filter(({ name }) => name === 'opener|open_url').map(({ args }) => args.url as string);
}

describe('the link rule', () => {
  it.each([
    { label: 'Ctrl+click on https', href: 'https://example.com/a', init: { ctrlKey: true }, url: 'https://example.com/a' },
    { label: 'Shift+click on http', href: 'http://example.com', init: { shiftKey: true }, url: 'http://example.com/' },
    { label: 'a plain click on a _blank link', href: 'https://example.com', target: '_blank', url: 'https://example.com/' },
    { label: 'a _blank mailto link', href: 'mailto:a@example.com', target: '_blank', url: 'mailto:a@example.com' },
    { label: 'Ctrl+click on tel', href: 'tel:+8610123', init: { ctrlKey: true }, url: 'tel:+8610123' },
  ])('opens $label with the system', ({ href, target, init, url }) => {
    click(anchor(href, target), init);
    expect(outcome).toEqual({ prevented: true });
    expect(opened()).toEqual([url]);
  });

  it.each([
    { label: 'a plain click', href: 'https://example.com' },
    { label: 'Meta held', href: 'https://example.com', target: '_blank', init: { metaKey: true } },
    { label: 'Alt held', href: 'https://example.com', init: { ctrlKey: true, altKey: true } },
    { label: 'the middle button', href: 'https://example.com', target: '_blank', init: { button: 1 } },
    { label: 'a file: link', href: 'file:///etc/passwd', target: '_blank' },
    { label: 'a javascript: link', href: 'javascript:void 0', init: { ctrlKey: true } },
    { label: 'a link within the app', href: 'other.html#section', init: { ctrlKey: true } },
    { label: 'an anchor without address', href: null, target: '_blank' },
  ])('leaves $label to the page', ({ href, target, init }) => {
    click(anchor(href, target), init);
    expect(outcome).toEqual({ prevented: false });
    expect(opened()).toEqual([]);
  });

  it('leaves a click alone that the page cancelled already', () => {
    const a = anchor('https://example.com', '_blank');
    a.addEventListener('click', (event) => event.preventDefault());
    click(a);
    expect(opened()).toEqual([]);
  });

  it('finds the link from an element inside it, across a shadow root', () => {
    const host = document.createElement('div');
    document.body.append(host);
    const shadow = host.attachShadow({ mode: 'open' });
    const a = document.createElement('a');
    a.setAttribute('href', 'https://example.com/shadow');
    const inner = document.createElement('strong');
    a.append(inner);
    shadow.append(a);
    click(inner, { shiftKey: true });
    expect(opened()).toEqual(['https://example.com/shadow']);
  });

  it('finds an SVG link that keeps its address in xlink:href', () => {
    const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
    const a = document.createElementNS('http://www.w3.org/2000/svg', 'a');
    a.setAttributeNS('http://www.w3.org/1999/xlink', 'xlink:href', 'https://example.com/diagram');
    const text = document.createElementNS('http://www.w3.org/2000/svg', 'text');
    a.append(text);
    svg.append(a);
    document.body.append(svg);
    click(text, { ctrlKey: true });
    expect(opened()).toEqual(['https://example.com/diagram']);
  });

  it('is installed once however often it is asked', () => {
    const again = installLinkRule(window);
    click(anchor('https://example.com', '_blank'));
    again();
    expect(opened()).toEqual(['https://example.com/']);
  });
});
