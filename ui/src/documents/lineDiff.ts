// A line-by-line comparison of two texts: the longest common run of lines, everything else removed
// from the first or added from the second. Used to show what another program changed in a file.

/** One line of the comparison; line numbers count from 1, null where the line is not in that text. */
export interface DiffLine {
  type: 'same' | 'del' | 'add';
  text: string;
  oldNo: number | null;
  newNo: number | null;
}

/** Above this many line pairs the table would cost too much memory and time: no comparison. */
export const DIFF_PAIR_LIMIT = 1_500_000;

/** The lines of `text`, split at LF; a CR right before the LF belongs to the break. */
export const splitLines = (text: string): string[] => text.split(/\r?\n/);

/**
 * The lines of `a` and `b` as kept, removed ("del") and added ("add") lines, in order; where removing
 * and adding keep the common part equally long, the removal comes first. Null over `DIFF_PAIR_LIMIT`.
 */
export function diffLines(a: string, b: string): DiffLine[] | null {
  const oldLines = splitLines(a);
  const newLines = splitLines(b);
  const n = oldLines.length;
  const m = newLines.length;
  if (n * m > DIFF_PAIR_LIMIT) return null;

  // Lines as small numbers, so the table compares integers instead of strings.
  const ids = new Map<string, number>();
  const idOf = (line: string) => {
    let id = ids.get(line);
    if (id === undefined) ids.set(line, (id = ids.size));
    return id;
  };
  const x = Int32Array.from(oldLines, idOf);
  const y = Int32Array.from(newLines, idOf);

  // cell(i, j): the longest common subsequence of old lines i.. and new lines j..
  const width = m + 1;
  const table = new Int32Array((n + 1) * width);
  for (let i = n - 1; i >= 0; i--) {
    for (let j = m - 1; j >= 0; j--) {
      const at = i * width + j;
      table[at] = x[i] === y[j] ? table[at + width + 1]! + 1 : Math.max(table[at + width]!, table[at + 1]!);
    }
  }

  const out: DiffLine[] = [];
  let i = 0;
  let j = 0;
  while (i < n && j < m) {
    if (x[i] === y[j]) {
      out.push({ type: 'same', text: oldLines[i]!, oldNo: i + 1, newNo: j + 1 });
      i++;
      j++;
    } else if (table[(i + 1) * width + j]! >= table[i * width + j + 1]!) {
      out.push({ type: 'del', text: oldLines[i]!, oldNo: i + 1, newNo: null });
      i++;
    } else {
      out.push({ type: 'add', text: newLines[j]!, oldNo: null, newNo: j + 1 });
      j++;
    }
  }
  for (; i < n; i++) out.push({ type: 'del', text: oldLines[i]!, oldNo: i + 1, newNo: null });
  for (; j < m; j++) out.push({ type: 'add', text: newLines[j]!, oldNo: null, newNo: j + 1 });
  return out;
}

/** How many lines the comparison adds and removes. */
export function diffSummary(lines: readonly DiffLine[]): { added: number; removed: number } {
  let added = 0;
  let removed = 0;
  for (const line of lines) {
    if (line.type === 'add') added++;
    else if (line.type === 'del') removed++;
  }
  return { added, removed };
}
