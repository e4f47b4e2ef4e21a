// Counting the status bar's figures for a large document: how long one full count of 1 MB takes,
// which is what the status bar spares the user on each key stroke by counting after a pause.
//   npx vitest bench --config ui/vite.config.ts --dir bench
import { bench, describe } from 'vitest';
import { countText, detectLineEnding } from '../ui/src/shell/textStats';

const paragraph = "Zuvra's well-known editor 写作 counts words, 汉字 and emoji 😀.\n";
const oneMegabyte = (paragraph + '\n').repeat(Math.ceil(1_000_000 / (paragraph.length + 1)));

describe('status bar counts of a 1 MB document', () => {
  bench('countText', () => void countText(oneMegabyte));
  bench('detectLineEnding', () => void detectLineEnding(oneMegabyte));
});
