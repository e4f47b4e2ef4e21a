// Typed calls of the backend commands. Each rejects with the native side's error text (a string).
// Commands with optional arguments take one object; absent optional values travel as null, which the
// native side reads as "none". The cloud account and document commands are called through the cloud
// layer (ui/src/cloud/invokeCloud), which rejects with Error objects instead.
import { invoke } from './transport';
import type { FileStat, SearchResponse, UpdateInfo } from './types';

/** Status of each path, in input order. */
export const statFiles = (paths: string[]) => invoke<FileStat[]>('stat_files', { paths });

/** The file named on the command line at start-up, or null. */
export const startupFile = () => invoke<string | null>('startup_file');

/** The program's version text. */
export const appVersion = () => invoke<string>('app_version');

/** Shows, raises and focuses the main window. */
export const revealWindow = () => invoke<null>('reveal_window');

/** Relabels the tray menu in the interface language. */
export const setTrayLocale = (locale: string) => invoke<null>('set_tray_locale', { locale });

/** Asks the native side to start the quit hand-shake; the page then receives `tray:request-quit`. */
export const requestQuitCommand = () => invoke<null>('request_quit_command');

/** Ends the process once the interface has finished quitting; the answer may never arrive. */
export const finishQuit = () => invoke<null>('finish_quit');

/** Arguments of `searchInFolder`; `maxResults` 0 selects the default limit. */
export interface SearchInFolderArgs {
  root: string;
  query: string;
  caseSensitive: boolean;
  wholeWord: boolean;
  useRegex: boolean;
  maxResults: number;
}

/** Searches the text files below a folder. */
export const searchInFolder = ({ root, query, caseSensitive, wholeWord, useRegex, maxResults }: SearchInFolderArgs) =>
  invoke<SearchResponse>('search_in_folder', { root, query, caseSensitive, wholeWord, useRegex, maxResults });

/** Prints the calling window's page as an A4 PDF to `path`, with `title` as the document's title. */
export const printToPdf = (path: string, title: string) => invoke<null>('print_to_pdf', { path, title });

/** Asks the cloud service for the latest release. */
export const checkAppUpdate = () => invoke<UpdateInfo>('check_app_update');

/** Whether the program's desktop entry is installed; when it is, it now handles text/markdown. */
export interface DefaultEditorOutcome {
  installed: boolean;
}

/** Makes the installed desktop entry the default for Markdown files (Linux); fails with GIO's text. */
export const setDefaultMarkdownEditor = () => invoke<DefaultEditorOutcome>('set_default_markdown_editor');

/** Puts the HTML, exactly as given, and its plain text on the desktop's clipboard. */
export const writeRichClipboard = (html: string, text: string) => invoke<null>('write_rich_clipboard', { html, text });
