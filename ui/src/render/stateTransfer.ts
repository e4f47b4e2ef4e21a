// What a render session knows, packed as one buffer of JSON text. While the render worker rests the page
// holds it and then hands it to the next worker; a buffer moves between threads without being copied or
// read, so neither costs the page's thread anything, however large the text.
import type { RendererState } from './blockRender';
import type { SessionState } from './renderProtocol';

type Entry<M> = M extends Map<string, infer E> ? E : never;
type Analysis = Entry<RendererState['analyses']>['value'];
type Definitions = NonNullable<Analysis['definitions']>;

interface PlainAnalysis {
  used: number;
  labels: string[];
  definitions: { links: [string, string][]; footnotes: [string, Entry<Definitions['footnotes']>][] } | null;
}

interface PlainState {
  renderer: Omit<RendererState, 'analyses' | 'shapes' | 'ids' | 'prevBlocks'> & {
    analyses: [string, PlainAnalysis][];
    shapes: [string, Entry<RendererState['shapes']>][];
    ids: [string, Entry<RendererState['ids']>][];
    prevBlocks: number[];
  };
  sent: number[];
  lastText?: string | null;
}

export function packState(state: SessionState): ArrayBuffer {
  const { analyses, shapes, ids, prevBlocks, ...rest } = state.renderer;
  const plain: PlainState = {
    renderer: {
      ...rest,
      analyses: [...analyses].map(([key, { used, value }]) => [
        key,
        {
          used,
          labels: [...value.labels],
          definitions: value.definitions && { links: [...value.definitions.links], footnotes: [...value.definitions.footnotes] },
        },
      ]),
      shapes: [...shapes],
      ids: [...ids],
      prevBlocks: [...prevBlocks],
    },
    sent: [...state.sent],
    lastText: state.lastText,
  };
  // The JSON text escapes lone surrogates, so the UTF-8 of it carries every string of the state exactly.
  const bytes = new TextEncoder().encode(JSON.stringify(plain));
  return bytes.byteLength === bytes.buffer.byteLength ? bytes.buffer : bytes.slice().buffer;
}

export function unpackState(buffer: ArrayBuffer): SessionState {
  const plain = JSON.parse(new TextDecoder().decode(buffer)) as PlainState;
  const { analyses, shapes, ids, prevBlocks, ...rest } = plain.renderer;
  const state: SessionState = {
    renderer: {
      ...rest,
      analyses: new Map(
        analyses.map(([key, { used, labels, definitions }]) => [
          key,
          {
            used,
            value: {
              labels: new Set(labels),
              definitions: definitions && { links: new Map(definitions.links), footnotes: new Map(definitions.footnotes) },
            },
          },
        ]),
      ),
      shapes: new Map(shapes),
      ids: new Map(ids),
      prevBlocks: Float64Array.from(prevBlocks),
    },
    sent: new Set(plain.sent),
  };
  if (plain.lastText !== undefined) state.lastText = plain.lastText;
  return state;
}
