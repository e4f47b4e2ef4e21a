// The outline of the active text, parsed in a worker a short while after the text stops changing (as the
// preview renders), so that typing never waits for a parse of the whole text.
import { useEffect, useRef, useState } from 'react';
import { LatestOnly } from './latestOnly';
import type { OutlineNode } from './outline';
import { renderDelayFor } from './renderDelay';

export interface OutlineRequest {
  seq: number;
  text: string;
  /** The interface language, for the placeholder of a heading without text. */
  locale: string;
}

export interface OutlineAnswer {
  seq: number;
  outline: OutlineNode[];
}

/** The outline of `text`, following it after the render delay while `enabled`. */
export function useOutline(text: string, locale: string, enabled: boolean): OutlineNode[] {
  const [outline, setOutline] = useState<OutlineNode[]>([]);
  const queue = useRef<LatestOnly<OutlineRequest, OutlineAnswer> | null>(null);

  useEffect(() => {
    const q = new LatestOnly<OutlineRequest, OutlineAnswer>({
      startWorker: () => new Worker(new URL('./outline.worker.ts', import.meta.url), { type: 'module', name: 'outline' }),
      local: () => async (request) => [(await import('./outlineAnswer')).outlineAnswer(request)],
      isLast: () => true,
      restart: (request) => request,
      onAnswer: (answer) => setOutline(answer.outline),
      tag: '[outline]',
    });
    queue.current = q;
    return () => {
      q.close();
      queue.current = null;
    };
  }, []);

  useEffect(() => {
    if (!enabled) return;
    const timer = setTimeout(() => {
      const q = queue.current;
      q?.request({ seq: q.nextSeq(), text, locale });
    }, renderDelayFor(text));
    return () => clearTimeout(timer);
  }, [text, locale, enabled]);

  return outline;
}
