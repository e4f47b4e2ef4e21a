const KB = 1024;
const MB = 1024 * 1024;

/** A byte count as short text: "512 B", "1.5 KB", "5120.0 MB" (there is no larger unit). */
export function fmtBytes(n: number): string {
  if (n < KB) return `${n} B`;
  if (n < MB) return `${(n / KB).toFixed(1)} KB`;
  return `${(n / MB).toFixed(1)} MB`;
}
