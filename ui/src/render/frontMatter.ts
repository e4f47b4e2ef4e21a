// YAML front matter: the block between two "---" lines at the very start of a document.
import { parse, stringify } from 'yaml';
import { translate } from '../i18n';

/** The block at the start of a text; its first group is the YAML text. */
export const FRONT_MATTER_RE = /^---[ \t]*\r?\n([\s\S]*?)\r?\n---[ \t]*(?:\r?\n|$)/;

export interface ParsedFrontMatter {
  /** The block's fields; empty when there is no usable block. */
  data: Record<string, unknown>;
  /** The text after the block, or the whole text when there is no usable block. */
  body: string;
  /** Whether the text starts with a block, readable or not. */
  has: boolean;
  /** Why the block cannot be used, when it exists but cannot. */
  error?: string;
}

/** One field as the properties dialog edits it. */
export interface FrontMatterRow {
  key: string;
  value: string;
  /** The value is the JSON text of a list or an object. */
  complex: boolean;
}

const isMapping = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** Splits `text` into its front matter's fields and the rest. */
export function parseFrontMatter(text: string): ParsedFrontMatter {
  const match = FRONT_MATTER_RE.exec(text);
  if (!match) return { data: {}, body: text, has: false };
  let data: unknown;
  try {
    data = parse(match[1]!);
  } catch (error) {
    return { data: {}, body: text, has: true, error: error instanceof Error ? error.message : String(error) };
  }
  if (!isMapping(data)) return { data: {}, body: text, has: true, error: translate('YAML 头必须是键值对象') };
  return { data, body: text.slice(match[0].length), has: true };
}

/** The text after the block at its start, readable or not; the whole text when it has none. */
export const textAfterFrontMatter = (text: string) => {
  const match = FRONT_MATTER_RE.exec(text);
  return match ? text.slice(match[0].length) : text;
};

/** `body` with a new block of the fields in front; without fields (and not `force`), the body alone. */
export function serializeFrontMatter(data: Record<string, unknown>, body: string, force = false): string {
  const kept = Object.entries(data).filter(([, value]) => value !== undefined && value !== null && value !== '');
  if (kept.length === 0 && !force) return body;
  const yaml = stringify(Object.fromEntries(kept), { lineWidth: 0 }).trimEnd();
  return `---\n${yaml}\n---\n${body.startsWith('\n') ? '' : '\n'}${body}`;
}

/** One row per field, in order. */
export function frontMatterToRows(data: Record<string, unknown>): FrontMatterRow[] {
  return Object.entries(data).map(([key, value]) => {
    if (value === null || value === undefined) return { key, value: '', complex: false };
    if (typeof value === 'object') return { key, value: JSON.stringify(value), complex: true };
    return { key, value: String(value), complex: false };
  });
}

const NUMBER = /^-?\d+(?:\.\d+)?$/;

/** The fields the rows describe; later rows win over earlier ones of the same key. */
export function rowsToFrontMatter(rows: readonly FrontMatterRow[]): Record<string, unknown> {
  const data: Record<string, unknown> = {};
  for (const row of rows) {
    const key = row.key.trim();
    if (key === '') continue;
    const value = row.value.trim();
    if (row.complex) {
      try {
        data[key] = JSON.parse(value);
        continue;
      } catch {
        // No longer JSON: saved by the plain rules below.
      }
    }
    if (NUMBER.test(value)) data[key] = Number(value);
    else if (value === 'true' || value === 'false') data[key] = value === 'true';
    else data[key] = value;
  }
  return data;
}
