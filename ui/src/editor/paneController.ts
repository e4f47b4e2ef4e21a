// The imperative half of the editor pane: which tab the one view shows, each tab's own editor state,
// handing typed text to the tab store after a pause, and the autosave timer.
//
// Typed text stays in the editor's state while the user types: a key stroke only marks the tab unsaved.
// The whole text is copied into the store after a short pause, or at once when someone needs it
// (saving, switching tabs, quitting), so a key stroke in a large document costs no copy of it.
import type { EditorState, Text } from '@codemirror/state';
import type { EditorView, ViewUpdate } from '@codemirror/view';
import { cloudAutoSave } from '../cloud/cloudAutoSave';
import { saveActiveDocument } from '../documents/saving';
import { useTabStore, type Tab } from '../documents/tabStore';
import { useSettingsStore } from '../settings';
import { useUiStore } from '../state/uiStore';
import { documentText } from './documentText';
import {
  applyLineNumbers,
  applySourceCodeMode,
  applyWordWrap,
  createEditorState,
  cursorPosition,
} from './createEditor';

/** Pause after the last key stroke before the text goes to the store; longer for large documents. */
const handOverDelay = (length: number) => (length > 1_000_000 ? 400 : 120);

/** Whether `doc` holds exactly `text`, compared piece by piece: no copy of a large document is made. */
export function holdsText(doc: Text, text: string): boolean {
  if (doc.length !== text.length) return false;
  let at = 0;
  for (const piece = doc.iter(); !piece.next().done; at += piece.value.length) {
    if (!text.startsWith(piece.value, at)) return false;
  }
  return true;
}

interface Parked {
  state: EditorState;
  /** The tab content the state was in step with when it was parked. */
  synced: string;
}

export class PaneController {
  readonly view: EditorView;
  /** The tab the view shows, or null. */
  private shownId: string | null = null;
  /** The tab content the view is in step with; a different content came from outside the editor. */
  private synced = '';
  /** Edits of the shown tab not yet in the store. */
  private unsent = false;
  /** True while the pane replaces the view's text itself; such changes are not edits. */
  private muted = false;
  private handOverTimer: ReturnType<typeof setTimeout> | undefined;
  private autosaveTimer: ReturnType<typeof setTimeout> | undefined;
  /** Each tab keeps its own state (text, selection, undo history) while another one is shown. */
  private readonly parked = new Map<string, Parked>();

  constructor(view: EditorView) {
    this.view = view;
  }

  /** The view's change callback. */
  onChange(update: ViewUpdate): void {
    if (this.muted || this.shownId === null) return;
    this.unsent = true;
    useTabStore.getState().setDirty(this.shownId, true);
    clearTimeout(this.handOverTimer);
    this.handOverTimer = setTimeout(() => this.handOver(), handOverDelay(update.state.doc.length));
    this.armAutosave();
  }

  /** Writes the shown tab's unsent text into the store. */
  handOver(): void {
    clearTimeout(this.handOverTimer);
    if (!this.unsent || this.shownId === null) return;
    this.unsent = false;
    const text = documentText(this.view.state.doc);
    this.synced = text;
    useTabStore.getState().updateContent(this.shownId, text);
  }

  /** Shows `tab` (or nothing) after a change of the active tab. */
  show(tab: Tab | null): void {
    this.handOver();
    const { view } = this;
    if (this.shownId !== null && useTabStore.getState().tabs.some((t) => t.id === this.shownId)) {
      this.parked.set(this.shownId, { state: view.state, synced: this.synced });
    }
    this.forgetClosedTabs();
    const parked = tab ? this.parked.get(tab.id) : undefined;
    if (tab) this.parked.delete(tab.id);
    // A parked state is only good while its tab's text has not been replaced from outside meanwhile.
    const content = tab?.content ?? '';
    view.setState(parked && parked.synced === content ? parked.state : createEditorState(view, content));
    this.shownId = tab?.id ?? null;
    this.synced = content;
    this.unsent = false;
    this.applySettings();
    view.scrollDOM.scrollTop = 0;
    if (tab) view.focus();
    useUiStore.getState().setCursor(cursorPosition(view));
    this.armAutosave();
  }

  /** The shown tab's content changed in the store; shows it when someone other than the view changed it. */
  contentChanged(content: string): void {
    if (content === this.synced) return;
    this.synced = content;
    this.unsent = false;
    clearTimeout(this.handOverTimer);
    const { view } = this;
    if (!holdsText(view.state.doc, content)) {
      this.muted = true;
      try {
        view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: content } });
      } finally {
        this.muted = false;
      }
    }
    this.armAutosave();
  }

  /** The view settings as they are now; a state made or parked earlier may hold older ones. */
  applySettings(): void {
    const settings = useSettingsStore.getState();
    applySourceCodeMode(this.view, settings.sourceCodeMode);
    applyWordWrap(this.view, settings.wordWrap);
    applyLineNumbers(this.view, settings.lineNumbers);
  }

  /** Cancels a pending autosave and starts a new one when the shown tab qualifies. */
  armAutosave(): void {
    clearTimeout(this.autosaveTimer);
    this.autosaveTimer = undefined;
    const { autoSave, autoSaveDelay } = useSettingsStore.getState();
    const tab = this.shownTab();
    if (!autoSave || !tab || !tab.path || !tab.dirty) return;
    this.autosaveTimer = setTimeout(() => this.autosave(), autoSaveDelay);
  }

  private autosave(): void {
    this.autosaveTimer = undefined;
    this.handOver();
    const tab = this.shownTab();
    if (!tab || !tab.path || !tab.dirty) return;
    if (tab.cloudDocKey) void cloudAutoSave(tab);
    else void saveActiveDocument(false);
  }

  private shownTab(): Tab | null {
    const tab = useTabStore.getState().activeTab();
    return tab && tab.id === this.shownId ? tab : null;
  }

  private forgetClosedTabs(): void {
    const open = new Set(useTabStore.getState().tabs.map((tab) => tab.id));
    for (const id of this.parked.keys()) if (!open.has(id)) this.parked.delete(id);
  }

  destroy(): void {
    this.handOver();
    clearTimeout(this.autosaveTimer);
    this.parked.clear();
    this.view.destroy();
  }
}
