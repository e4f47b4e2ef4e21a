import { describe, expect, it } from 'vitest';
import {
  frontMatterToRows,
  parseFrontMatter,
  rewriteFrontMatter as textWithRows,
  rowsToFrontMatter,
  serializeFrontMatter,
  type FrontMatterRow,
} from './frontMatter';

describe('parseFrontMatter', () => {
  it.each([
    ['no block', 'text', { data: {}, body: 'text', has: false }],
    ['four dashes', '----\na: 1\n----\n', { data: {}, has: false }],
    ['a space before the dashes', ' ---\na: 1\n---\n', { data: {}, has: false }],
    ['a block and a body', '---\ntitle: T\n---\nbody', { data: { title: 'T' }, body: 'body', has: true }],
    ['CR LF breaks and spaces after the dashes', '--- \r\na: 1\r\n---\t\r\nb', { data: { a: 1 }, body: 'b', has: true }],
    ['a block that ends the text', '---\na: b\n---', { data: { a: 'b' }, body: '', has: true }],
    ['a "---" right after the opening line does not close', '---\n---\na: 1\n---\nx', { data: { a: 1 }, body: 'x', has: true }],
  ])('%s', (_name, text, expected) => {
    expect(parseFrontMatter(text)).toMatchObject(expected);
  });

  it.each([
    ['a list', '---\n- a\n- b\n---\n'],
    ['a scalar', '---\njust text\n---\n'],
    ['an empty block', '---\n \n---\n'],
  ])('%s is no key-value object', (_name, text) => {
    expect(parseFrontMatter(text)).toEqual({ data: {}, body: text, has: true, error: 'YAML 头必须是键值对象' });
  });

  it('passes on the message of a syntax error and keeps the whole text as body', () => {
    const text = '---\na: [1\n---\nbody';
    const parsed = parseFrontMatter(text);
    expect(parsed).toMatchObject({ data: {}, body: text, has: true });
    expect(parsed.error).toMatch(/\S/);
  });
});

describe('rows', () => {
  it('shows values as text and structures as JSON', () => {
    expect(frontMatterToRows({ a: 1, b: true, c: null, d: ['x', 2], e: { k: 'v' }, f: 'text' })).toEqual([
      { key: 'a', value: '1', complex: false },
      { key: 'b', value: 'true', complex: false },
      { key: 'c', value: '', complex: false },
      { key: 'd', value: '["x",2]', complex: true },
      { key: 'e', value: '{"k":"v"}', complex: true },
      { key: 'f', value: 'text', complex: false },
    ]);
  });

  it.each([
    ['42', 42],
    ['-3.5', -3.5],
    ['007', 7],
    ['1e5', '1e5'],
    ['3.', '3.'],
    ['+1', '+1'],
    ['true', true],
    ['false', false],
    ['  padded  ', 'padded'],
  ])('reads %j as %j', (value, expected) => {
    expect(rowsToFrontMatter([{ key: 'k', value, complex: false }])).toEqual({ k: expected });
  });

  it('reads JSON of complex rows, falls back to text, skips empty keys and lets later rows win', () => {
    expect(
      rowsToFrontMatter([
        { key: ' list ', value: '[1, "two"]', complex: true },
        { key: 'broken', value: '[1,', complex: true },
        { key: '  ', value: 'ignored', complex: false },
        { key: 'dup', value: 'first', complex: false },
        { key: 'dup', value: 'second', complex: false },
      ]),
    ).toEqual({ list: [1, 'two'], broken: '[1,', dup: 'second' });
  });
});

describe('writing the block', () => {
  it.each([
    ['fields before text, with an empty line', { a: 1, b: 'x' }, 'body', false, '---\na: 1\nb: x\n---\n\nbody'],
    ['no empty line when the body starts with a line break', { a: 1 }, '\nbody', false, '---\na: 1\n---\n\nbody'],
    ['empty values are dropped', { a: '', b: null, c: 2 }, 'x', false, '---\nc: 2\n---\n\nx'],
    ['no fields leaves the body', { a: '' }, 'x', false, 'x'],
    ['no fields, forced, writes {}', {}, 'x', true, '---\n{}\n---\n\nx'],
    ['long lines are not folded', { a: 'word '.repeat(40).trim() }, '', false, `---\na: ${'word '.repeat(40).trim()}\n---\n\n`],
  ])('%s', (_name, data, body, force, expected) => {
    expect(serializeFrontMatter(data, body, force)).toBe(expected);
  });

  it('round trip: saving unchanged fields gives back the same text, again and again', () => {
    const text = '---\ntitle: Hello\ntags:\n  - a\n  - b\ncount: 3\n---\n\n# Body\n';
    const once = textWithRows(text, frontMatterToRows(parseFrontMatter(text).data));
    expect(once).toBe(text);
    expect(textWithRows(once, frontMatterToRows(parseFrontMatter(once).data))).toBe(text);
  });

  it('replaces an unreadable block with the one the rows give', () => {
    const text = '---\na: [1\n---\nbody';
    expect(textWithRows(text, [{ key: 'a', value: '1', complex: false }])).toBe('---\na: 1\n---\n\nbody');
  });

  it('puts a block in front of a document without one; deleting every row leaves {}', () => {
    expect(textWithRows('# T', [{ key: 'x', value: 'y', complex: false }])).toBe('---\nx: y\n---\n\n# T');
    expect(textWithRows('---\na: 1\n---\nb', [])).toBe('---\n{}\n---\n\nb');
  });

  const rowsOf = (text: string) => frontMatterToRows(parseFrontMatter(text).data);
  const editRow = (text: string, key: string, value: string): FrontMatterRow[] =>
    rowsOf(text).map((row) => (row.key === key ? { ...row, value } : row));

  it.each([
    ['strings that look like numbers', '---\nzip: "007"\nver: "1.10"\nn: \'42\'\n---\n\nbody'],
    ['strings that look like booleans and null', '---\nflag: "true"\nno: "false"\nnone: "null"\n---\n\nx'],
    ['dates, exponents and null', '---\ndate: 2024-01-02\nbig: 1e3\nempty: ~\nblank:\n---\n\nx'],
    ['multi-line text', '---\ndesc: |\n  line one\n  line two\nfolded: >\n  a\n  b\n---\n\nx'],
    ['comments and layout', '---\n# about\ntitle:   Hello  # the title\n\ntags: [a, b]\n---\nx'],
    ['CR LF breaks and no empty line', '--- \r\nzip: "007"\r\n---\r\nbody'],
  ])('saving %s unchanged leaves the text byte for byte', (_name, text) => {
    expect(textWithRows(text, rowsOf(text))).toBe(text);
  });

  it.each([
    ['a quoted number keeps its quotes when another field is edited', 'zip: "007"\ntitle: A', 'title', 'B', 'zip: "007"\ntitle: B'],
    ['an edited string that reads as a number stays a string', 'zip: "007"', 'zip', '008', 'zip: "008"'],
    ['an edited string that reads as a boolean stays a string', 'flag: "true"', 'flag', 'false', 'flag: "false"'],
    ['an edited number is read by the plain rules', 'n: 1\nv: "1.10"', 'n', '007', 'n: 7\nv: "1.10"'],
    ['comments, dates and exponents beside an edit stay', '# c\nd: 2024-01-02 # day\nbig: 1e3\nt: a', 't', 'b', '# c\nd: 2024-01-02 # day\nbig: 1e3\nt: b'],
    ['emptying a value drops the field', 'a: "1"\nb: 2', 'a', '', 'b: 2'],
  ])('%s', (_name, yaml, key, value, expectedYaml) => {
    const text = `---\n${yaml}\n---\n\nx`;
    const expected = `---\n${expectedYaml}\n---\n\nx`;
    expect(textWithRows(text, editRow(text, key, value))).toBe(expected);
  });

  it('a new field and a deleted one change only themselves', () => {
    const text = '---\nzip: "007"\nold: 1\n---\n\nbody';
    const rows = [...rowsOf(text).filter((row) => row.key !== 'old'), { key: 'ver', value: '1.10', complex: false }];
    expect(textWithRows(text, rows)).toBe('---\nzip: "007"\nver: 1.1\n---\n\nbody');
  });
});
