// @vitest-environment node
/// <reference types="node" />
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';

const tokensCss = readFileSync(new URL('./tokens.css', import.meta.url), 'utf8');

/** The custom properties declared in the first rule whose selector is `selector`. */
function declarations(selector: string): Map<string, string> {
  const start = tokensCss.indexOf(`${selector} {`);
  const body = tokensCss.slice(start, tokensCss.indexOf('}', start));
  return new Map([...body.matchAll(/(--[\w-]+):\s*([^;]+);/g)].map((m) => [m[1] ?? '', (m[2] ?? '').trim()]));
}

const light = declarations(':root');
const dark = declarations('[data-theme="dark"]');

describe('design tokens', () => {
  it('finds both rules', () => {
    expect(light.get('--bg')).toBe('var(--gray-0)');
    expect(dark.get('--bg')).toBe('#1c1c1e');
  });

  it('declares every dark token with a light value too', () => {
    expect([...dark.keys()].filter((name) => !light.has(name))).toEqual([]);
  });

  it('refers only to tokens it declares', () => {
    const references = [...light.values(), ...dark.values()].flatMap((value) =>
      [...value.matchAll(/var\((--[\w-]+)\)/g)].map((m) => m[1]),
    );
    expect(references.filter((name) => !light.has(name ?? ''))).toEqual([]);
  });

  // A token that refers to another is resolved where it is declared, so it must be declared again in the
  // dark rule whenever what it refers to changes there; otherwise it would keep its light value.
  it('redeclares for the dark theme every token that refers to a token the dark theme changes', () => {
    const stale = [...light].filter(
      ([name, value]) =>
        !dark.has(name) && [...value.matchAll(/var\((--[\w-]+)\)/g)].some((m) => dark.has(m[1] ?? '')),
    );
    expect(stale).toEqual([]);
  });

  it('ends the editor font stack in a monospaced face', () => {
    expect(light.get('--editor-font-family')).toMatch(/"DejaVu Sans Mono", "Noto Sans Mono", .*monospace$/);
  });
});
