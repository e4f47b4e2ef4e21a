// Diagrams in the preview: every `pre.mermaid` placeholder becomes the SVG that Mermaid draws, in the
// current theme. The engine is loaded the first time a page holds a diagram, and only then.
import type { Mermaid } from 'mermaid';
import { translate } from '../i18n';

export type DiagramTheme = 'light' | 'dark';

let engineLoad: Promise<Mermaid> | null = null;
let initialisedTheme: DiagramTheme | null = null;
let diagramCounter = 0;

/** The engine, loaded once per run; a failed load is not tried again. */
export function loadMermaid(): Promise<Mermaid> {
  engineLoad ??= import('mermaid').then((module) => module.default);
  return engineLoad;
}

/** The engine, set up for `theme`; none when it cannot be loaded or set up. */
export async function initMermaid(theme: DiagramTheme): Promise<Mermaid | null> {
  try {
    const engine = await loadMermaid();
    if (initialisedTheme !== theme) {
      engine.initialize({
        startOnLoad: false,
        securityLevel: 'strict',
        theme: theme === 'dark' ? 'dark' : 'default',
        fontFamily: '-apple-system, "Segoe UI", "Microsoft YaHei", sans-serif',
        flowchart: { curve: 'basis', useMaxWidth: true, htmlLabels: true },
        sequence: { useMaxWidth: true },
        gantt: { useMaxWidth: true },
      });
      initialisedTheme = theme;
    }
    return engine;
  } catch (error) {
    console.error('[mermaid] 加载失败', error);
    return null;
  }
}

/** Makes the next `initMermaid` set the engine up again. */
export function resetMermaid() {
  initialisedTheme = null;
}

/** Marks a diagram as failed, with one tip below it. */
export function showMermaidError(pre: HTMLElement, message: string) {
  pre.classList.add('mermaid-error');
  pre.dataset.error = message;
  if (pre.nextElementSibling?.classList.contains('mermaid-error-tip')) return;
  const tip = pre.ownerDocument.createElement('div');
  tip.className = 'mermaid-error-tip';
  tip.textContent = translate('图表渲染失败：{message}', { message });
  pre.after(tip);
}

/** Draws every diagram placeholder in `container`, one after another; answers how many it drew. */
export async function renderMermaidDiagrams(container: ParentNode, theme: DiagramTheme): Promise<number> {
  const placeholders = Array.from(container.querySelectorAll<HTMLElement>('pre.mermaid'));
  if (placeholders.length === 0) return 0;
  const engine = await initMermaid(theme);
  if (!engine) {
    for (const pre of placeholders) showMermaidError(pre, translate('Mermaid 引擎加载失败'));
    return 0;
  }
  let drawn = 0;
  for (const pre of placeholders) {
    const source = pre.textContent ?? '';
    if (source.trim() === '') continue;
    diagramCounter++;
    try {
      const { svg } = await engine.render(`mermaid-${diagramCounter}`, source);
      const rendered = pre.ownerDocument.createElement('div');
      rendered.className = 'mermaid-rendered';
      rendered.dataset.source = source;
      rendered.innerHTML = svg;
      const tip = pre.nextElementSibling?.classList.contains('mermaid-error-tip') ? pre.nextElementSibling : null;
      pre.replaceWith(rendered);
      tip?.remove();
      drawn++;
    } catch (error) {
      console.error('[mermaid] 渲染失败', error);
      showMermaidError(pre, error instanceof Error ? error.message : translate('图表语法错误'));
    }
  }
  return drawn;
}

/** Drawn diagrams back to their source, so that the next pass draws them in the new theme. */
export function undrawDiagrams(container: ParentNode) {
  for (const drawn of Array.from(container.querySelectorAll<HTMLElement>('.mermaid-rendered'))) {
    const pre = drawn.ownerDocument.createElement('pre');
    pre.className = 'mermaid';
    pre.textContent = drawn.dataset.source ?? drawn.textContent ?? '';
    drawn.replaceWith(pre);
  }
}

/** The theme the page shows now. */
export const pageTheme = (): DiagramTheme =>
  document.documentElement.getAttribute('data-theme') === 'dark' ? 'dark' : 'light';

/**
 * Draws the page's diagrams as they come near the view (one screen above or below it) rather than all at
 * once: each drawing holds the page's thread, and a long document may hold dozens of diagrams.
 */
export class DiagramWatcher {
  #scroller: HTMLElement;
  #observer: IntersectionObserver | null;
  #watched = new WeakSet<Element>();

  constructor(scroller: HTMLElement) {
    this.#scroller = scroller;
    this.#observer =
      typeof IntersectionObserver === 'undefined'
        ? null
        : new IntersectionObserver(
            (entries) => {
              for (const entry of entries) if (entry.isIntersecting) void renderMermaidDiagrams(entry.target, pageTheme());
            },
            { root: scroller, rootMargin: '100% 0px' },
          );
  }

  /** Watches the diagrams new on the page (all of them are drawn at once where nothing can watch). */
  scan() {
    if (!this.#observer) {
      void renderMermaidDiagrams(this.#scroller, pageTheme());
      return;
    }
    for (const block of this.#scroller.querySelectorAll('.mermaid-block')) {
      if (this.#watched.has(block)) continue;
      this.#watched.add(block);
      this.#observer.observe(block);
    }
  }

  /** Draws every diagram again in the page's theme, those in view first and the others as they come. */
  redraw() {
    resetMermaid();
    undrawDiagrams(this.#scroller);
    if (!this.#observer) {
      void renderMermaidDiagrams(this.#scroller, pageTheme());
      return;
    }
    // Watching anew reports every diagram's place again, so those in view are drawn now.
    this.#observer.disconnect();
    this.#watched = new WeakSet();
    this.scan();
  }

  dispose() {
    this.#observer?.disconnect();
  }
}
