// Completion while typing Markdown: emoji for a colon and a short code, and files beside the document for
// the target of an image or a link. The pop-up, its keys and its opening belong to the editor library.
import {
  pickedCompletion,
  startCompletion,
  type Completion,
  type CompletionContext,
  type CompletionResult,
} from '@codemirror/autocomplete';
import { markdownLanguage } from '@codemirror/lang-markdown';
import type { EditorView } from '@codemirror/view';
import { listDir } from '../documents/fileAccess';
import { dirName } from '../documents/paths';
import { useTabStore } from '../documents/tabStore';
import { useSettingsStore } from '../settings';
import { EMOJI_SHORTCODES } from './completionEmoji';
import './completion.css';

/** How long a folder listing answers path completion before the folder is read again. */
export const DIR_CACHE_TTL_MS = 10000;

/** The completion source of Markdown text, as language data: off where the Markdown language is. */
export const markdownCompletions = () => markdownLanguage.data.of({ autocomplete: completeMarkdown });

async function completeMarkdown(context: CompletionContext): Promise<CompletionResult | null> {
  if (!useSettingsStore.getState().autoComplete) return null;
  return emojiCompletion(context) ?? (await imagePathCompletion(context)) ?? (await docLinkCompletion(context));
}

const textBeforeCursor = ({ state, pos }: CompletionContext) => {
  const line = state.doc.lineAt(pos);
  return line.text.slice(0, pos - line.from);
};

const EMOJI_TYPED = /(?:^|[\s(（【，,。;；]):([A-Za-z0-9_+-]{1,20})$/;

/** Emoji for a colon and the start of a short code; accepting replaces the colon and the code. */
export function emojiCompletion(context: CompletionContext): CompletionResult | null {
  const name = EMOJI_TYPED.exec(textBeforeCursor(context))?.[1]?.toLowerCase();
  if (!name) return null;
  const options = EMOJI_SHORTCODES.filter(([code]) => code.startsWith(name)).map(
    ([code, emoji], index): Completion => ({
      label: `:${code}:`,
      detail: emoji,
      type: 'text',
      apply: emoji,
      boost: inOrder(index),
    }),
  );
  if (options.length === 0) return null;
  return { from: context.pos - name.length - 1, options, validFor: /^:[A-Za-z0-9_+-]*$/ };
}

/**
 * A boost that keeps options of equal match quality in the order given (the library would sort them
 * by label); small beside the library's penalties, so a worse match still ranks below a better one.
 */
const inOrder = (index: number) => Math.max(-99, 99 - index);

const IMAGE_TARGET_TYPED = /!\[[^\]]*\]\(([^)\s]*)$/;
const LINK_TARGET_TYPED = /(?:^|[^!])\[[^\]]*\]\(([^)\s]*)$/;

const IMAGE_NAME = /\.(?:png|jpe?g|gif|webp|svg|bmp|avif|ico)$/i;
const DOCUMENT_NAME = /\.(?:md|markdown)$/i;

/** Image files and folders for the target of an image link. */
export const imagePathCompletion = (context: CompletionContext) =>
  targetCompletion(context, IMAGE_TARGET_TYPED, (name) => IMAGE_NAME.test(name));

/** Markdown documents and folders for the target of a link. */
export const docLinkCompletion = (context: CompletionContext) =>
  targetCompletion(context, LINK_TARGET_TYPED, (name) => DOCUMENT_NAME.test(name));

function targetCompletion(
  context: CompletionContext,
  pattern: RegExp,
  accept: (name: string) => boolean,
): Promise<CompletionResult | null> {
  const typed = pattern.exec(textBeforeCursor(context))?.[1];
  if (typed === undefined) return Promise.resolve(null);
  return pathCompletion(context.pos - typed.length, typed, accept);
}

const encodeSpaces = (name: string) => name.replaceAll(' ', '%20');

/** The typed path up to and including its last "/" or backslash; empty without one. */
const folderPartOf = (typed: string) => typed.slice(0, Math.max(typed.lastIndexOf('/'), typed.lastIndexOf('\\')) + 1);

/**
 * The entries of the folder that `typed` names, relative to the active document's folder, whose names
 * begin with its last segment. Folders continue the path; files that `accept` takes close the target.
 */
export async function pathCompletion(
  start: number,
  typed: string,
  accept: (name: string) => boolean,
): Promise<CompletionResult | null> {
  const documentPath = useTabStore.getState().activeTab()?.path;
  if (!documentPath) return null;
  const folderPart = folderPartOf(typed);
  const segment = typed.slice(folderPart.length).toLowerCase();
  // Completion writes a space in a name as "%20"; the folder on disk has the space.
  const folder = folderPart
    ? `${dirName(documentPath)}/${folderPart.slice(0, -1).replaceAll('%20', ' ')}`
    : dirName(documentPath);
  const options: Completion[] = [];
  for (const entry of await listDirCached(folder)) {
    if (!entry.name.toLowerCase().startsWith(segment)) continue;
    const target = folderPart + encodeSpaces(entry.name);
    // The label is what the typed path is matched against, so it holds the folder part; the list
    // shows the name alone.
    if (entry.isDir) {
      options.push({ label: `${target}/`, displayLabel: `${entry.name}/`, type: 'namespace', apply: enterFolder(`${target}/`) });
    } else if (accept(entry.name)) {
      options.push({ label: target, displayLabel: entry.name, type: 'file', apply: closeTarget(target) });
    }
  }
  if (options.length === 0) return null;
  options.forEach((option, index) => (option.boost = inOrder(index)));
  return {
    from: start,
    options,
    // A further separator means another folder: that is listed anew.
    validFor: (text) => !/[)\s]/.test(text) && folderPartOf(text) === folderPart,
  };
}

/**
 * Inserts the target and its ")". A ")" that already follows, as bracket closing puts one after the
 * "(", is taken over instead of doubled.
 */
const closeTarget =
  (target: string) =>
  (view: EditorView, completion: Completion, from: number, to: number): void => {
    const insert = `${target})`;
    const end = view.state.sliceDoc(to, to + 1) === ')' ? to + 1 : to;
    view.dispatch({
      changes: { from, to: end, insert },
      selection: { anchor: from + insert.length },
      scrollIntoView: true,
      userEvent: 'input.complete',
      annotations: pickedCompletion.of(completion),
    });
  };

/** Inserts a folder's target and lists that folder next, as the target is not finished yet. */
const enterFolder =
  (target: string) =>
  (view: EditorView, completion: Completion, from: number, to: number): void => {
    view.dispatch({
      changes: { from, to, insert: target },
      selection: { anchor: from + target.length },
      scrollIntoView: true,
      userEvent: 'input.complete',
      annotations: pickedCompletion.of(completion),
    });
    startCompletion(view);
  };

/** One entry of a listed folder. */
export interface ListedEntry {
  readonly name: string;
  readonly isDir: boolean;
}

const dirCache = new Map<string, { readonly at: number; readonly entries: readonly ListedEntry[] }>();

/** The folder's entries in listing order, from a listing at most 10 s old; nothing when unreadable. */
export async function listDirCached(folder: string): Promise<readonly ListedEntry[]> {
  const cached = dirCache.get(folder);
  if (cached && Date.now() - cached.at < DIR_CACHE_TTL_MS) return cached.entries;
  try {
    const entries = (await listDir(folder)).map(({ name, isDir }) => ({ name, isDir }));
    dirCache.set(folder, { at: Date.now(), entries });
    return entries;
  } catch {
    return [];
  }
}

/** Forgets every listing; a file just written shows in the next completion. */
export function clearDirCache(): void {
  dirCache.clear();
}
