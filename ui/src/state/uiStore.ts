// Transient interface state: open panels and dialogs, the cursor shown in the status bar, and the
// questions dialogs answer for their callers. Memory only: every page load starts from the initial
// values.
import { create } from 'zustand';
import type { UpdateInfo } from '../bridge';

/** The main cursor: 1-based line, and the UTF-16 offset from the line start plus 1. */
export interface CursorPosition {
  line: number;
  col: number;
}

/** What the palette lists: commands, or files to open. */
export type PaletteMode = 'command' | 'file';

/** How a pasted or dropped image is stored, as the image-strategy dialog answers. */
export type ImageStrategyChoice = 'assetDir' | 'base64' | 'original';

/** A table size: rows and columns. */
export interface TableSize {
  rows: number;
  cols: number;
}

/** The quit dialog's answer. */
export type QuitChoice = 'cancel' | 'discard' | 'save';

/** One open tab as the session snapshot records it; `content` is empty for a saved tab. */
export interface SnapshotTab {
  id: string;
  path: string | null;
  name: string;
  content: string;
  dirty: boolean;
  /** The file's modification time and size as the tab last read or wrote it; only with a path. */
  mtimeMs?: number;
  size?: number;
}

/** The session snapshot offered for crash recovery. */
export interface SessionSnapshot {
  version: number;
  savedAt: number;
  shuttingDown: boolean;
  tabs: SnapshotTab[];
  activeId: string | null;
  rootPath: string | null;
}

/** A file changed by another program; `diskContent` is absent when the file was too large to read. */
export interface ExternalChange {
  path: string;
  diskContent?: string | null;
  /** The file's modification time and size when it was looked at. */
  disk?: { mtimeMs: number; size: number };
  /** The disk's text was read with loss (see `DecodedText.lossy`). */
  lossy?: boolean;
}

/** A pending question: its data and the settle function of the promise its caller awaits. */
export type Pending<Data, Answer> = Data & { resolve: (answer: Answer) => void };

export interface UiState {
  paletteOpen: boolean;
  paletteMode: PaletteMode;
  settingsOpen: boolean;
  aboutOpen: boolean;
  searchPanelOpen: boolean;
  loginOpen: boolean;
  updateInfo: UpdateInfo | null;
  availableUpdate: UpdateInfo | null;
  cursor: CursorPosition;
  imageStrategyRequest: Pending<{ fileName: string }, ImageStrategyChoice | null> | null;
  recoverySession: SessionSnapshot | null;
  externalChange: ExternalChange | null;
  frontMatterOpen: boolean;
  tableSizeRequest: Pending<TableSize, TableSize | null> | null;
  quitRequest: Pending<{ dirtyNames: string[] }, QuitChoice> | null;
  /** Closing a tab that holds unsaved text: save it, discard it, or keep the tab. */
  closeTabRequest: Pending<{ name: string }, QuitChoice> | null;

  openPalette: (mode?: PaletteMode) => void;
  closePalette: () => void;
  setSettingsOpen: (open: boolean) => void;
  setAboutOpen: (open: boolean) => void;
  setSearchPanelOpen: (open: boolean) => void;
  setLoginOpen: (open: boolean) => void;
  setFrontMatterOpen: (open: boolean) => void;
  setUpdateInfo: (info: UpdateInfo | null) => void;
  setAvailableUpdate: (info: UpdateInfo | null) => void;
  setCursor: (cursor: CursorPosition) => void;
  setRecoverySession: (snapshot: SessionSnapshot | null) => void;
  setExternalChange: (change: ExternalChange | null) => void;
  /** Asks how to store an image; null when the user cancels. */
  requestImageStrategy: (fileName: string) => Promise<ImageStrategyChoice | null>;
  resolveImageStrategy: (choice: ImageStrategyChoice | null) => void;
  /** Asks for a table size, suggesting `rows` × `cols`; null when the user cancels. */
  requestTableSize: (rows: number, cols: number) => Promise<TableSize | null>;
  resolveTableSize: (size: TableSize | null) => void;
  /** Asks what to do with the unsaved documents before quitting. */
  requestQuitConfirm: (dirtyNames: string[]) => Promise<QuitChoice>;
  resolveQuitConfirm: (choice: QuitChoice) => void;
  /** Asks what to do with the unsaved text of the tab `name` that is being closed. */
  requestCloseTab: (name: string) => Promise<QuitChoice>;
  resolveCloseTab: (choice: QuitChoice) => void;
}

type RequestField = 'imageStrategyRequest' | 'tableSizeRequest' | 'quitRequest' | 'closeTabRequest';
type AnswerOf<K extends RequestField> = Parameters<NonNullable<UiState[K]>['resolve']>[0];
type DataOf<K extends RequestField> = Omit<NonNullable<UiState[K]>, 'resolve'>;

export const useUiStore = create<UiState>()((set, get) => {
  // A new question replaces a pending one of the same kind; the replaced promise never settles.
  const ask = <K extends RequestField>(field: K, data: DataOf<K>) =>
    new Promise<AnswerOf<K>>((resolve) => set({ [field]: { ...data, resolve } } as Partial<UiState>));

  const answer = <K extends RequestField>(field: K, value: AnswerOf<K>) => {
    const pending = get()[field] as { resolve: (value: AnswerOf<K>) => void } | null;
    set({ [field]: null } as Partial<UiState>);
    pending?.resolve(value);
  };

  return {
    paletteOpen: false,
    paletteMode: 'command',
    settingsOpen: false,
    aboutOpen: false,
    searchPanelOpen: false,
    loginOpen: false,
    updateInfo: null,
    availableUpdate: null,
    cursor: { line: 1, col: 1 },
    imageStrategyRequest: null,
    recoverySession: null,
    externalChange: null,
    frontMatterOpen: false,
    tableSizeRequest: null,
    quitRequest: null,
    closeTabRequest: null,

    openPalette: (mode = 'command') => set({ paletteOpen: true, paletteMode: mode }),
    closePalette: () => set({ paletteOpen: false }),
    setSettingsOpen: (settingsOpen) => set({ settingsOpen }),
    setAboutOpen: (aboutOpen) => set({ aboutOpen }),
    setSearchPanelOpen: (searchPanelOpen) => set({ searchPanelOpen }),
    setLoginOpen: (loginOpen) => set({ loginOpen }),
    setFrontMatterOpen: (frontMatterOpen) => set({ frontMatterOpen }),
    setUpdateInfo: (updateInfo) => set({ updateInfo }),
    setAvailableUpdate: (availableUpdate) => set({ availableUpdate }),
    setCursor: (cursor) => set({ cursor }),
    setRecoverySession: (recoverySession) => set({ recoverySession }),
    setExternalChange: (externalChange) => set({ externalChange }),
    requestImageStrategy: (fileName) => ask('imageStrategyRequest', { fileName }),
    resolveImageStrategy: (choice) => answer('imageStrategyRequest', choice),
    requestTableSize: (rows, cols) => ask('tableSizeRequest', { rows, cols }),
    resolveTableSize: (size) => answer('tableSizeRequest', size),
    requestQuitConfirm: (dirtyNames) => ask('quitRequest', { dirtyNames }),
    resolveQuitConfirm: (choice) => answer('quitRequest', choice),
    requestCloseTab: (name) => ask('closeTabRequest', { name }),
    resolveCloseTab: (choice) => answer('closeTabRequest', choice),
  };
});
