// The code languages the preview highlights, and the fence words that name them.
import type { LanguageFn } from 'highlight.js';
import bash from 'highlight.js/lib/languages/bash';
import c from 'highlight.js/lib/languages/c';
import cpp from 'highlight.js/lib/languages/cpp';
import csharp from 'highlight.js/lib/languages/csharp';
import css from 'highlight.js/lib/languages/css';
import diff from 'highlight.js/lib/languages/diff';
import go from 'highlight.js/lib/languages/go';
import ini from 'highlight.js/lib/languages/ini';
import java from 'highlight.js/lib/languages/java';
import javascript from 'highlight.js/lib/languages/javascript';
import json from 'highlight.js/lib/languages/json';
import kotlin from 'highlight.js/lib/languages/kotlin';
import markdown from 'highlight.js/lib/languages/markdown';
import objectivec from 'highlight.js/lib/languages/objectivec';
import php from 'highlight.js/lib/languages/php';
import python from 'highlight.js/lib/languages/python';
import rust from 'highlight.js/lib/languages/rust';
import scss from 'highlight.js/lib/languages/scss';
import sql from 'highlight.js/lib/languages/sql';
import swift from 'highlight.js/lib/languages/swift';
import typescript from 'highlight.js/lib/languages/typescript';
import xml from 'highlight.js/lib/languages/xml';
import yaml from 'highlight.js/lib/languages/yaml';

/** The grammars registered, under their own names. */
export const HIGHLIGHT_LANGUAGES: Readonly<Record<string, LanguageFn>> = {
  bash,
  c,
  cpp,
  csharp,
  css,
  diff,
  go,
  ini,
  java,
  javascript,
  json,
  kotlin,
  markdown,
  objectivec,
  php,
  python,
  rust,
  scss,
  sql,
  swift,
  typescript,
  xml,
  yaml,
};

/** Further fence words, each onto the language whose grammar it gets. */
export const HIGHLIGHT_ALIASES: Readonly<Record<string, string>> = {
  js: 'javascript',
  jsx: 'javascript',
  mjs: 'javascript',
  cjs: 'javascript',
  ts: 'typescript',
  tsx: 'typescript',
  sh: 'bash',
  shell: 'bash',
  zsh: 'bash',
  console: 'bash',
  rs: 'rust',
  yml: 'yaml',
  golang: 'go',
  'c++': 'cpp',
  cc: 'cpp',
  h: 'c',
  hpp: 'cpp',
  html: 'xml',
  py: 'python',
  py3: 'python',
  vue: 'xml',
  svg: 'xml',
  md: 'markdown',
  markdownlint: 'markdown',
  toml: 'ini',
  conf: 'ini',
  properties: 'ini',
  kt: 'kotlin',
  cs: 'csharp',
};

/** What rehype-highlight registers: every language under its name and every alias with its language's grammar. */
export const highlightRegistrations = (): Record<string, LanguageFn> => {
  const table: Record<string, LanguageFn> = { ...HIGHLIGHT_LANGUAGES };
  for (const [alias, language] of Object.entries(HIGHLIGHT_ALIASES)) {
    const grammar = HIGHLIGHT_LANGUAGES[language];
    if (grammar) table[alias] = grammar;
  }
  return table;
};
