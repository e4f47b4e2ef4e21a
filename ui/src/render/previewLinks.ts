// Links in the preview: web links (target "_blank") go to the system browser through the bridge's link
// rule, fragments scroll within the page, and any other link does nothing: following it would take the
// window away from the interface and with it the unsaved text.

/** Keeps clicks on links in `container` from navigating the window; answers the unbinding. */
export function bindPreviewLinks(container: HTMLElement): () => void {
  const onClick = (event: MouseEvent) => {
    const link = event.target instanceof Element ? event.target.closest('a') : null;
    if (!link || !container.contains(link)) return;
    const href = link.getAttribute('href');
    if (href === null || href.startsWith('#')) return;
    // Web links and Ctrl or Shift clicks are the link rule's: it opens them with the system.
    if (link.getAttribute('target') === '_blank' || event.ctrlKey || event.shiftKey) return;
    event.preventDefault();
  };
  container.addEventListener('click', onClick);
  return () => container.removeEventListener('click', onClick);
}
