// The outline of the active text, read a short while after the text stops changing (as the preview
// renders). Reading it block by block, again only for the blocks that changed, is quick enough for this
// thread, so no second copy of the text and the parser lives in a worker.
import { useEffect, useState } from 'react';
import type { OutlineNode } from './outline';
import { extractOutline } from './outlineExtract';
import { renderDelayFor } from './renderDelay';

/** The outline of `text`, following it after the render delay while `enabled`. */
export function useOutline(text: string, locale: string, enabled: boolean): OutlineNode[] {
  const [outline, setOutline] = useState<OutlineNode[]>([]);
  useEffect(() => {
    if (!enabled) return;
    const timer = setTimeout(() => setOutline(extractOutline(text)), renderDelayFor(text.length));
    return () => clearTimeout(timer);
  }, [text, locale, enabled]);
  return outline;
}
