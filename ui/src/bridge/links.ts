// External links: a click that asks for a new window (target "_blank", or Ctrl or Shift held) on a
// web, mail or telephone address opens it with the system's program; every other click stays with
// the page. The window never navigates away from the interface itself.
import { openUrl } from './opener';

const SYSTEM_SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:']);
const XLINK = 'http://www.w3.org/1999/xlink';

/** The link element a click landed on (the target or an ancestor, across shadow roots) with its address. */
function linkOf(event: MouseEvent): { element: Element; address: string } | null {
  for (const node of event.composedPath()) {
    if (!(node instanceof Element) || (node.localName !== 'a' && node.localName !== 'area')) continue;
    // SVG links (diagrams) may carry their address in the older xlink attribute.
    const address = node.getAttribute('href') ?? node.getAttributeNS(XLINK, 'href');
    if (address !== null) return { element: node, address };
  }
  return null;
}

/**
 * Takes over one click when the rule applies: cancels its default action and opens the address with
 * the system. Answers whether it did.
 */
export function takeOverLinkClick(event: MouseEvent): boolean {
  if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return false;
  const link = linkOf(event);
  if (!link) return false;
  if (link.element.getAttribute('target') !== '_blank' && !event.ctrlKey && !event.shiftKey) return false;
  let url: URL;
  try {
    url = new URL(link.address, link.element.baseURI);
  } catch {
    return false;
  }
  if (!SYSTEM_SCHEMES.has(url.protocol)) return false;
  event.preventDefault();
  openUrl(url.href).catch((error: unknown) => console.warn('[opener] 无法打开链接', url.href, error));
  return true;
}

const installed = Symbol.for('zuvra.linkRule');

/**
 * Applies the rule to every click in `target`. Listening in the bubbling phase on the window lets the
 * page's own handlers run first, so a click they cancelled is left alone. Installing twice does nothing.
 */
export function installLinkRule(target: Window = window): () => void {
  const marked = target as Window & { [installed]?: boolean };
  if (marked[installed]) return () => {};
  const onClick = (event: MouseEvent) => {
    takeOverLinkClick(event);
  };
  target.addEventListener('click', onClick);
  marked[installed] = true;
  return () => {
    target.removeEventListener('click', onClick);
    marked[installed] = false;
  };
}

installLinkRule();
