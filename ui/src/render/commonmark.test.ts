// Every example of the CommonMark suite renders as the suite expects, after normalising
// whitespace and the pipeline's own additions, or is listed below with the reason it differs.
import { describe, expect, it } from 'vitest';
import { renderMarkdown } from './pipeline';
import { normaliseHtml, commonmarkExamples } from './commonmarkExamples';

const SANITISED = 'raw HTML is parsed into elements and sanitised: unknown elements give way to their content, comments, scripts and styles go, ids get the "md-" prefix';
const REPARSED = 'raw HTML is parsed as real elements: an element left open ends with its paragraph instead of reopening after it';
const FRONT_MATTER = 'a "---" block at the very start is front matter and renders nothing';
const SCHEME = 'the scheme is outside the allowed list, so the sanitiser drops the address';
const LOWER_CASED = 'the scheme is lower-cased before sanitising';
const LITERAL_AUTOLINK = 'GitHub-flavoured Markdown turns bare web and mail addresses into links';

/** Examples that differ on purpose, by number. */
const KNOWN_DIFFERENCES: Readonly<Record<number, string>> = {
  96: FRONT_MATTER,
  98: FRONT_MATTER,
  ...Object.fromEntries(
    [150, 153, 154, 163, 169, 170, 171, 172, 173, 176, 177, 178, 179, 180, 182, 183, 201, 308, 309, 491, 524, 536]
      .concat([613, 614, 615, 616, 617, 625, 626, 627, 628, 629])
      .map((n) => [n, SANITISED]),
  ),
  ...Object.fromEntries([187, 344, 476, 477, 494, 630, 631, 642, 643].map((n) => [n, REPARSED])),
  ...Object.fromEntries([500, 596, 598, 599, 601].map((n) => [n, SCHEME])),
  597: LOWER_CASED,
  ...Object.fromEntries([602, 606, 608, 611, 612].map((n) => [n, LITERAL_AUTOLINK])),
};

describe('CommonMark examples', () => {
  const examples = commonmarkExamples();
  it.each(examples.map((e) => [e.number, e.section, e] as const))('example %i (%s)', (number, _section, example) => {
    const got = normaliseHtml(renderMarkdown(example.markdown).html);
    const want = normaliseHtml(example.html);
    if (Object.hasOwn(KNOWN_DIFFERENCES, number)) expect(got, KNOWN_DIFFERENCES[number]).not.toBe(want);
    else expect(got).toBe(want);
  });
});
