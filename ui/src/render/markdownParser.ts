// A Markdown parser with the pipeline's syntax (GFM, front matter, math) that only parses: the outline reads
// headings from it, the block-wise preview the definitions that reach across blocks.
import type { Root } from 'mdast';
import remarkFrontmatter from 'remark-frontmatter';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import remarkParse from 'remark-parse';
import { unified } from 'unified';

const createParser = () => unified().use(remarkParse).use(remarkGfm).use(remarkFrontmatter, ['yaml', 'toml']).use(remarkMath).freeze();

let parser: ReturnType<typeof createParser> | null = null;

/** The Markdown tree of `text`; throws what the parser throws. */
export function parseMarkdownTree(text: string): Root {
  parser ??= createParser();
  return parser.parse(text);
}
