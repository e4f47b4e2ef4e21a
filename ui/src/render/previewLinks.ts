// Links in the preview: web, mail and telephone links that ask for a new window go to the system
// through the bridge's link rule, fragments scroll within the page, and every other click on a link,
// with any button or modifier, does nothing: following it would take the window away from the
// interface and with it the unsaved text.
import { takeOverLinkClick } from '../bridge/links';

/** Keeps clicks on links in `container` from navigating the window; answers the unbinding. */
export function bindPreviewLinks(container: HTMLElement): () => void {
  const onClick = (event: MouseEvent) => {
    const link = event.target instanceof Element ? event.target.closest('a') : null;
    if (!link || !container.contains(link)) return;
    const href = link.getAttribute('href');
    // A middle click ("auxclick") on a fragment would follow it as any other link.
    if (event.type === 'click' && href !== null && href.startsWith('#')) return;
    if (!takeOverLinkClick(event)) event.preventDefault();
  };
  container.addEventListener('click', onClick);
  container.addEventListener('auxclick', onClick);
  return () => {
    container.removeEventListener('click', onClick);
    container.removeEventListener('auxclick', onClick);
  };
}
