// The folder search through the native engine, answered as the panel's hits.
import { searchInFolder as invokeSearch, type SearchMatch } from '../bridge';
import { utf16Position, type SearchHit } from './searchHit';

export interface FolderSearchOptions {
  caseSensitive: boolean;
  wholeWord: boolean;
  useRegex: boolean;
  /** The most matches to answer; 0 lets the engine use its default. */
  maxResults: number;
}

export interface FolderSearchResult {
  matches: SearchHit[];
  /** The engine stopped at the limit. */
  truncated: boolean;
  scannedFiles: number;
  /** Some line was too costly for the expression engine and was searched only in part. */
  incomplete: boolean;
}

/**
 * The engine counts positions in Unicode scalar values of `line_text`; the editor counts UTF-16 units.
 * Converting here keeps a line with emoji highlighted and selected on the right characters.
 */
function toHit(match: SearchMatch): SearchHit {
  const lineText = match.line_text;
  const start = match.match_start ?? match.column ?? 1;
  const matchStart = utf16Position(lineText, start);
  const matchEnd = utf16Position(lineText, match.match_end ?? start);
  return { path: match.path, line: match.line, column: matchStart, lineText, matchStart, matchEnd };
}

/** Searches the text files below `root`; rejects with the engine's error text. */
export async function searchInFolder(root: string, query: string, options: FolderSearchOptions): Promise<FolderSearchResult> {
  const { caseSensitive, wholeWord, useRegex, maxResults } = options;
  const answer = await invokeSearch({ root, query, caseSensitive, wholeWord, useRegex, maxResults });
  return {
    matches: (answer?.matches ?? []).map(toHit),
    truncated: Boolean(answer?.truncated),
    scannedFiles: answer?.scanned_files ?? 0,
    incomplete: Boolean(answer?.incomplete),
  };
}

/**
 * Stops the folder search still walking natively: any newer search supersedes it, and an empty one
 * reads nothing. Its answer, and whether this call succeeds, no longer matter.
 */
export function cancelFolderSearch(root: string): void {
  invokeSearch({ root, query: '', caseSensitive: false, wholeWord: false, useRegex: false, maxResults: 0 }).catch(
    () => undefined,
  );
}
