// YAML front matter: the block between two "---" lines at the very start of a document.
import { isMap, isScalar, parse, parseDocument, stringify, type Pair, type ScalarTag } from 'yaml';
import { errorMessage } from '../bridge/errors';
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
    return { data: {}, body: text, has: true, error: errorMessage(error) };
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

/** The value a row gives; `keepString` holds the text as a string whatever it looks like. */
function rowValue(row: FrontMatterRow, keepString = false): unknown {
  const value = row.value.trim();
  if (row.complex) {
    try {
      return JSON.parse(value);
    } catch {
      // No longer JSON: saved by the plain rules below.
    }
  }
  if (keepString) return value;
  if (NUMBER.test(value)) return Number(value);
  if (value === 'true' || value === 'false') return value === 'true';
  return value;
}

/** The fields the rows describe; later rows win over earlier ones of the same key. */
export function rowsToFrontMatter(rows: readonly FrontMatterRow[]): Record<string, unknown> {
  const data: Record<string, unknown> = {};
  for (const row of rows) {
    const key = row.key.trim();
    if (key !== '') data[key] = rowValue(row);
  }
  return data;
}

const sameRow = (a: FrontMatterRow, b: FrontMatterRow | undefined) =>
  b !== undefined && a.key === b.key && a.value === b.value && a.complex === b.complex;

/** A number kept as it was written; the library writes `1e3` back as `1e+3` and `+1` as `1`. */
class WrittenNumber {
  constructor(readonly source: string) {}
}

const writtenNumberTag: ScalarTag = {
  tag: 'tag:yaml.org,2002:float',
  default: true,
  identify: (value) => value instanceof WrittenNumber,
  resolve: (source) => source,
  stringify: (node) => (node.value as WrittenNumber).source,
};

/** Holds a field's untouched number in the form it was written. */
function keepWrittenNumber(pair: Pair) {
  if (isScalar(pair.value) && typeof pair.value.value === 'number' && pair.value.source) {
    pair.value.value = new WrittenNumber(pair.value.source);
  }
}

const pairKey = (pair: Pair) => String(isScalar(pair.key) ? pair.key.value : pair.key);

/**
 * `content` with its block rewritten from the dialog's rows. The rows a readable block gave are compared with
 * what the user left: no change keeps the text as it is, and a field left alone keeps its node (its quoting,
 * style and comments), because the yaml library would otherwise read `"007"` back as a number. An edited field
 * that held a string stays a string. An unreadable block, or none, is replaced by one built from the rows.
 */
export function rewriteFrontMatter(content: string, rows: readonly FrontMatterRow[]): string {
  const parsed = parseFrontMatter(content);
  const match = FRONT_MATTER_RE.exec(content);
  if (!match || parsed.error !== undefined) {
    return serializeFrontMatter(rowsToFrontMatter(rows), textAfterFrontMatter(content), true);
  }
  const before = frontMatterToRows(parsed.data);
  if (rows.length === before.length && rows.every((row, i) => sameRow(row, before[i]))) return content;

  const document = parseDocument(match[1]!, { customTags: (tags) => [...tags, writtenNumberTag] });
  const map = document.contents;
  if (!isMap(map)) return serializeFrontMatter(rowsToFrontMatter(rows), parsed.body, true);
  const pairs = new Map((map.items as Pair[]).map((pair) => [pairKey(pair), pair]));
  const rowsBefore = new Map(before.map((row) => [row.key, row]));
  const items: Pair[] = [];
  for (const row of rows) {
    const key = row.key.trim();
    if (key === '') continue;
    const pair = pairs.get(key);
    let next: Pair | undefined = pair;
    if (pair && sameRow(row, rowsBefore.get(key))) keepWrittenNumber(pair);
    else {
      const heldString = pair !== undefined && isScalar(pair.value) && typeof pair.value.value === 'string';
      const value = rowValue(row, heldString);
      next = value === '' || value === null ? undefined : document.createPair(key, value);
    }
    const at = items.findIndex((item) => pairKey(item) === key);
    if (at >= 0) items.splice(at, 1);
    if (next) items.push(next);
  }
  // New pairs are built, not parsed; the map prints both alike.
  map.items = items as typeof map.items;
  const yaml = document.toString({ lineWidth: 0 }).trimEnd();
  return `---\n${yaml}\n---\n${parsed.body.startsWith('\n') ? '' : '\n'}${parsed.body}`;
}
