// The live preview of one document: renders its text a short while after it stops changing (in the render
// worker, block by block), puts the changed blocks near the view into the page and decorates them.
import { useCallback, useEffect, useRef, useState } from 'react';
import { documentText } from '../editor/documentText';
import { translate } from '../i18n';
import { useSettingsStore } from '../settings';
import { BlockView } from './blockView';
import { bindCodeCopyButtons, decorateCodeBlocks } from './codeBlocks';
import { DiagramWatcher } from './diagrams';
import { resolvePreviewImages } from './previewImages';
import { bindPreviewLinks } from './previewLinks';
import { RenderClient } from './renderClient';
import { renderDelayFor } from './renderDelay';
import type { RenderAnswer } from './renderProtocol';
import { bindScrollSync, type EditorSource } from './scrollSync';
import 'katex/dist/katex.min.css';
import './preview.css';


/** The folder of a document path: everything before its last "/" (or "\"); none for an untitled one. */
export function documentFolder(path: string | null | undefined): string | null {
  if (!path) return null;
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut < 0 ? null : cut === 0 ? '/' : path.slice(0, cut);
}

export interface PreviewViewProps {
  /** The document's text. */
  text: string;
  /** The document's file, none for an untitled one. */
  path: string | null;
  /** Which document this is: a change scrolls to the top and starts the page afresh. */
  documentId: string | null;
  /** The editor the preview scrolls with. */
  editor: EditorSource;
}

export function PreviewView({ text, path, documentId, editor }: PreviewViewProps) {
  const fontSize = useSettingsStore((s) => s.fontSize);
  const locale = useSettingsStore((s) => s.locale);
  const scrollRef = useRef<HTMLDivElement>(null);
  const [renderMs, setRenderMs] = useState(0);
  const empty = text.trim() === '';
  const folder = documentFolder(path);

  // What the asynchronous parts read: the page, its blocks and the latest inputs.
  const state = useRef({
    view: null as BlockView | null,
    client: null as RenderClient | null,
    fresh: true,
    folder,
    text,
    page: null as HTMLDivElement | null,
    diagrams: null as DiagramWatcher | null,
    editor,
    /** The text last sent to be rendered. */
    requested: null as string | null,
  });
  state.current.folder = folder;
  state.current.text = text;

  // The render worker starts with the first text there is to show, so an empty window keeps none; once
  // started it lives as long as the pane, resting while a large text is left alone. It is started, or
  // woken, as the render delay begins, so that it loads while the delay runs.
  const startClient = useCallback((): RenderClient => {
    const s = state.current;
    if (s.client) return s.client;
    const onAnswer = (answer: RenderAnswer) => {
      const view = s.view;
      if (!view) return;
      void view.apply(answer).then(
        (applied) => {
          // An answer meant for a page that is gone: render the current text afresh.
          if (!applied) s.client?.request(s.text, true);
        },
        (error: unknown) => console.error('[preview] 预览更新失败', error),
      );
      if (!answer.partial) setRenderMs(Math.round(answer.ms));
    };
    s.client = new RenderClient(onAnswer);
    return s.client;
  }, []);
  useEffect(() => {
    const s = state.current;
    return () => {
      s.client?.close();
      s.client = null;
    };
  }, []);

  // The page element comes and goes with the empty state; each new one starts from nothing.
  const pageRef = useCallback((page: HTMLDivElement | null) => {
    const s = state.current;
    if (page === s.page) return;
    s.view?.dispose();
    s.page = page;
    // The page's parent is the scrolling element (its own ref may not be set yet when this one is).
    const scroller = page?.parentElement;
    s.view =
      page && scroller
        ? new BlockView(page, scroller, {
            prepare(fragment) {
              decorateCodeBlocks(fragment);
              resolvePreviewImages(fragment, s.folder);
            },
            shown: () => s.diagrams?.scan(),
          })
        : null;
    s.fresh = true;
  }, []);

  // A new document, or a document in a new folder (its relative images), starts the page afresh.
  useEffect(() => {
    state.current.fresh = true;
    if (scrollRef.current) scrollRef.current.scrollTop = 0;
  }, [documentId]);
  useEffect(() => {
    state.current.fresh = true;
  }, [folder]);

  // One render timer, restarted by every change of the text and by every edit in the editor.
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  /** Whether the timer running was started by an edit in the editor. */
  const editPending = useRef(false);
  const render = useCallback((fromEditor: boolean) => {
    const s = state.current;
    const view = fromEditor ? s.editor() : null;
    const text = view ? documentText(view.state.doc) : s.text;
    if (text === s.requested && !s.fresh) {
      // Keep the tab store's string rather than the copy read from the editor: one copy fewer.
      s.requested = text;
      return;
    }
    s.requested = text;
    startClient().request(text, s.fresh);
    s.fresh = false;
  }, [startClient]);
  const schedule = useCallback(
    (length: number, fromEditor: boolean) => {
      startClient().wake();
      clearTimeout(timer.current);
      editPending.current = fromEditor;
      timer.current = setTimeout(() => {
        editPending.current = false;
        render(fromEditor);
      }, renderDelayFor(length));
    },
    [render, startClient],
  );
  state.current.editor = editor;

  // The editor handing on what was typed does not put off the render the typing started: that render
  // reads the editor's text, which holds what was handed on and anything typed since. A page starting
  // afresh (another document or folder, marked by the effects above) is scheduled as always.
  useEffect(() => {
    if (empty) return;
    if (editPending.current && !state.current.fresh) return;
    schedule(text.length, false);
  }, [text, empty, documentId, folder, schedule]);
  useEffect(() => {
    if (empty) return;
    return () => {
      clearTimeout(timer.current);
      editPending.current = false;
    };
  }, [empty]);

  // Typing reaches the preview straight from the editor: an edit there restarts the delay, and the text is
  // read from the editor when the delay ends, so the editor's own pause before it hands the text to the
  // tab store does not add to the preview's.
  useEffect(() => {
    if (empty) return;
    const onEdit = (event: Event) => {
      const view = state.current.editor();
      if (view && event.target instanceof Node && view.dom.contains(event.target)) schedule(view.state.doc.length, true);
    };
    const kinds = ['keydown', 'input', 'paste', 'cut', 'drop'] as const;
    for (const kind of kinds) document.addEventListener(kind, onEdit, true);
    return () => {
      for (const kind of kinds) document.removeEventListener(kind, onEdit, true);
    };
  }, [empty, schedule]);

  // Copy buttons, the scroll synchronisation and the diagram theme, for as long as the pane is shown.
  useEffect(() => {
    const scroll = scrollRef.current;
    if (!scroll) return;
    const unbindCopy = bindCodeCopyButtons(scroll);
    const unbindLinks = bindPreviewLinks(scroll);
    const unbindSync = bindScrollSync(scroll, () => useSettingsStore.getState().previewScrollSync, editor);
    const diagrams = new DiagramWatcher(scroll);
    state.current.diagrams = diagrams;
    diagrams.scan();
    const observer = new MutationObserver(() => diagrams.redraw());
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
    return () => {
      unbindCopy();
      unbindLinks();
      unbindSync();
      observer.disconnect();
      diagrams.dispose();
      state.current.diagrams = null;
    };
  }, [editor]);

  // A new language relabels the copy buttons already shown.
  useEffect(() => {
    if (scrollRef.current) decorateCodeBlocks(scrollRef.current);
  }, [locale]);

  return (
    <div className="preview-pane">
      <div ref={scrollRef} className="preview-scroll markdown-body" style={{ fontSize: `${fontSize}px` }}>
        {empty ? <div className="preview-empty">{translate('开始输入，这里会实时显示渲染结果')}</div> : <div ref={pageRef} />}
      </div>
      <div className="preview-meta" title={translate('Markdown 渲染耗时')}>
        {renderMs > 0 ? `${renderMs}ms` : ''}
      </div>
    </div>
  );
}
