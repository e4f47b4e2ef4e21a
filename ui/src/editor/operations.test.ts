import { describe, expect, it } from 'vitest';
import { after, stateOf } from './cursorNotation';
import {
  clearInlineFormattingChange,
  codeFenceChange,
  copiedText,
  currentHeadingLevel,
  frontMatterChange,
  insertBlockAfterLineChange,
  isInlineMarkerActive,
  setHeadingLevelChange,
  stepHeadingLevelChange,
  tableText,
  toggleInlineMarkerChange,
  toggleLinePrefixChange,
} from './operations';

describe('inline markers, one row per format command', () => {
  it.each([
    ['format.bold', '**', '**', 'a |b', 'a **|**b'],
    ['format.bold again at once', '**', '**', 'a **|**b', 'a |b'],
    ['format.bold on a word', '**', '**', 'a «word» b', 'a **«word»** b'],
    ['format.bold on the text of a bold span', '**', '**', 'a **«word»** b', 'a «word» b'],
    ['format.italic on the text of a bold span leaves single asterisks', '*', '*', 'a **«word»** b', 'a *«word»* b'],
    ['format.underline', '<u>', '</u>', '«x»', '<u>«x»</u>'],
    ['format.underline off', '<u>', '</u>', '<u>«x»</u>', '«x»'],
    ['format.strikethrough', '~~', '~~', '«x»', '~~«x»~~'],
    ['format.highlight', '==', '==', '«x»', '==«x»=='],
    ['format.inlineCode', '`', '`', '«x»', '`«x»`'],
    ['format.inlineMath', '$', '$', '«x»', '$«x»$'],
    ['format.superscript', '^', '^', '«x»', '^«x»^'],
    ['format.subscript', '~', '~', '«x»', '~«x»~'],
    ['format.hyperlink', '[', '](url)', 'see «here»', 'see [«here»](url)'],
    ['markers that do not fit before the start are added', '**', '**', '*«x»**', '***«x»****'],
  ])('%s', (_, open, close, before, expected) => {
    expect(after(before, (state) => toggleInlineMarkerChange(state, open, close))).toBe(expected);
  });
});

describe('check marks of inline markers', () => {
  it.each([
    ['cursor inside a bold span', '**', 'a **b|c** d', true],
    ['italic inside a bold span', '*', 'a **b|c** d', false],
    ['right after the opening marker', '**', '**|bc**', true],
    ['right before the closing marker', '**', '**bc|**', true],
    ['outside every span', '**', 'x| **b**', false],
    ['a selection with the markers around it', '**', '**«bc»**', true],
    ['a selection without them', '**', '«**bc**»', false],
    ['an unclosed marker', '**', '**b|c', false],
  ])('%s', (_, marker, picture, active) => {
    expect(isInlineMarkerActive({ state: stateOf(picture) }, marker)).toBe(active);
  });
});

describe('heading levels, one row per paragraph command', () => {
  it.each([
    ['paragraph.heading2 on a plain line moves the cursor to the start', 2, 'ti|tle', '|## title'],
    ['paragraph.heading2 on an empty line leaves the cursor before the marker', 2, '|', '|## '],
    ['paragraph.heading2 at the end of a line keeps it at the end', 2, 'title|', '## title|'],
    ['paragraph.heading3 on a level-3 heading gives plain text', 3, '### ti|tle', '|title'],
    ['paragraph.heading2 on a level-4 heading', 2, '####  ti|tle', '|## title'],
    ['paragraph.heading1 in a later line', 1, 'a\nb|', 'a\n# b|'],
    ['paragraph.heading4', 4, 'x|', '#### x|'],
    ['paragraph.heading5', 5, 'x|', '##### x|'],
    ['paragraph.heading6', 6, 'x|', '###### x|'],
    ['paragraph.paragraph on a heading leaves no leading space', 0, '##   ti|tle', '|title'],
    ['paragraph.paragraph on a plain line', 0, 'ti|tle', '|title'],
    ['seven "#" are no heading', 2, '####### x|', '## ####### x|'],
  ])('%s', (_, level, before, expected) => {
    expect(after(before, (state) => setHeadingLevelChange(state, level))).toBe(expected);
  });

  it.each([
    ['paragraph.promoteHeading on a level-1 heading gives plain text', -1, '# x|', 'x|'],
    ['paragraph.promoteHeading on a level-3 heading', -1, '### x|', '## x|'],
    ['paragraph.promoteHeading on a plain line leaves it', -1, 'x|', 'x|'],
    ['paragraph.demoteHeading on a plain line makes a level-1 heading', 1, 'x|', '# x|'],
    ['paragraph.demoteHeading on a level-6 heading leaves it', 1, '###### x|', '###### x|'],
  ])('%s', (_, delta, before, expected) => {
    expect(after(before, (state) => stepHeadingLevelChange(state, delta))).toBe(expected);
  });

  it.each([
    ['# a|', 1],
    ['###### a|', 6],
    ['####### a|', 0],
    ['#a|', 0],
    ['plain|', 0],
  ])('the level of %j is %d', (picture, level) => {
    expect(currentHeadingLevel({ state: stateOf(picture) })).toBe(level);
  });
});

describe('line prefixes, one row per list and quote command', () => {
  it.each([
    ['paragraph.quoteBlock', '> ', 'te|xt', '> text|'],
    ['paragraph.quoteBlock off', '> ', '> te|xt', 'text|'],
    ['paragraph.orderList', '1. ', 'te|xt', '1. text|'],
    ['paragraph.orderList never matches a line numbered 2', '1. ', '2. te|xt', '1. 2. text|'],
    ['paragraph.bulletList', '- ', 'te|xt', '- text|'],
    ['paragraph.bulletList on a task line removes only its first two characters', '- ', '- [ ] te|xt', '[ ] text|'],
    ['paragraph.taskList', '- [ ] ', 'te|xt', '- [ ] text|'],
  ])('%s', (_, prefix, before, expected) => {
    expect(after(before, (state) => toggleLinePrefixChange(state, prefix))).toBe(expected);
  });
});

describe('inserted blocks, one row per block command', () => {
  it.each([
    ['paragraph.mathBlock', (s) => insertBlockAfterLineChange(s, '$$\n\n$$'), 'a|b\nc', 'ab\n$$\n\n$$|\nc'],
    ['paragraph.htmlBlock', (s) => insertBlockAfterLineChange(s, '<div>\n\n</div>'), 'p|', 'p\n<div>\n\n</div>|'],
    ['paragraph.horizontalRule follows the line directly', (s) => insertBlockAfterLineChange(s, '---'), 'para|graph', 'paragraph\n---|'],
    ['paragraph.codeFence puts the cursor on the middle line', (s) => codeFenceChange(s), 'x|', 'x\n```\n|\n```'],
    ['a code fence with a language', (s) => codeFenceChange(s, 'ts'), '|', '\n```ts\n|\n```'],
  ] satisfies [string, Parameters<typeof after>[1], string, string][])('%s', (_, change, before, expected) => {
    expect(after(before, change)).toBe(expected);
  });

  it('paragraph.table inserts a header, a delimiter and the body lines, the cursor after the last', () => {
    const result = after('intro|', (s) => insertBlockAfterLineChange(s, tableText(2, 3)));
    expect(result).toBe(
      ['intro', '| 列 1 | 列 2 | 列 3 |', '| --- | --- | --- |', '|    |    |    |', '|    |    |    ||'].join('\n'),
    );
  });

  it('a table of 1 by 1 is exactly three lines', () => {
    expect(tableText(1, 1).split('\n')).toEqual(['| 列 1 |', '| --- |', '|    |']);
  });

  it.each([
    ['paragraph.frontMatter at the top, the cursor after "title: "', 'body|', '---\ntitle: |\ndate: 2025-05-03\ntags:\n  - \n---\n\nbody'],
    ['nothing when the document already begins with front matter', '---\n|x', '---\n|x'],
  ])('%s', (_, before, expected) => {
    // 23:30 on 3 May in UTC is already 4 May in some zones: the date is the UTC one.
    expect(after(before, (s) => frontMatterChange(s, new Date(Date.UTC(2025, 4, 3, 23, 30))))).toBe(expected);
  });
});

describe('format.clearFormat', () => {
  it.each([
    ['**bold** and __bold__', 'bold and bold'],
    ['*it* and _it_', 'it and it'],
    ['~~gone~~', 'gone'],
    ['`co\nde`', 'co\nde'],
    ['==mark==', 'mark'],
    ['<u>under</u>', 'under'],
    ['**a\nb**', 'a\nb'],
    ['snake__case__name', 'snakecasename'],
    ['x^2^ and H~2~O and $m$ and [l](u)', 'x^2^ and H~2~O and $m$ and [l](u)'],
  ])('%j', (text, cleared) => {
    expect(after(`«${text}»`, clearInlineFormattingChange)).toBe(`«${cleared}»`);
  });
});

describe('what copy takes', () => {
  it.each([
    ['the selection', 'a «bc» d', 'bc'],
    ['the cursor line without its break', 'one\ntw|o\nthree', 'two'],
    ['nothing on an empty line', 'a\n|\nb', ''],
  ])('%s', (_, picture, text) => {
    expect(copiedText(stateOf(picture))).toBe(text);
  });
});
