import { beforeEach, describe, expect, it } from 'vitest';
import { useUiStore, type UiState } from './uiStore';

const initial = useUiStore.getState();
beforeEach(() => useUiStore.setState(initial, true));

const ui = () => useUiStore.getState();

/** Whether a promise has settled by the time queued microtasks have run, and with what. */
async function outcome<T>(promise: Promise<T>): Promise<{ settled: boolean; value?: T }> {
  let result: { settled: boolean; value?: T } = { settled: false };
  void promise.then((value) => (result = { settled: true, value }));
  await new Promise((resolve) => setTimeout(resolve, 0));
  return result;
}

interface RequestCase {
  kind: string;
  field: 'imageStrategyRequest' | 'tableSizeRequest' | 'quitRequest';
  ask: (which: 1 | 2) => Promise<unknown>;
  data: (which: 1 | 2) => object;
  answer: (value: unknown) => void;
  answers: unknown[];
}

const cases: RequestCase[] = [
  {
    kind: 'image strategy',
    field: 'imageStrategyRequest',
    ask: (which) => ui().requestImageStrategy(`shot-${which}.png`),
    data: (which) => ({ fileName: `shot-${which}.png` }),
    answer: (value) => ui().resolveImageStrategy(value as never),
    answers: ['assetDir', 'base64', 'original', null],
  },
  {
    kind: 'table size',
    field: 'tableSizeRequest',
    ask: (which) => ui().requestTableSize(which + 2, which + 3),
    data: (which) => ({ rows: which + 2, cols: which + 3 }),
    answer: (value) => ui().resolveTableSize(value as never),
    answers: [{ rows: 4, cols: 2 }, null],
  },
  {
    kind: 'quit confirmation',
    field: 'quitRequest',
    ask: (which) => ui().requestQuitConfirm(which === 1 ? ['a.md'] : ['b.md', '未命名']),
    data: (which) => ({ dirtyNames: which === 1 ? ['a.md'] : ['b.md', '未命名'] }),
    answer: (value) => ui().resolveQuitConfirm(value as never),
    answers: ['cancel', 'discard', 'save'],
  },
];

describe.each(cases)('$kind request', ({ field, ask, data, answer, answers }) => {
  it.each(answers)('settles with the answer %j and clears the field', async (value) => {
    const asked = ask(1);
    expect(ui()[field]).toMatchObject(data(1));
    answer(value);
    expect(ui()[field]).toBeNull();
    expect(await outcome(asked)).toEqual({ settled: true, value });
  });

  it('is replaced by a second request, whose answer leaves the first pending', async () => {
    const first = ask(1);
    const second = ask(2);
    expect(ui()[field]).toMatchObject(data(2));
    answer(answers[0]);
    expect(await outcome(second)).toEqual({ settled: true, value: answers[0] });
    expect(await outcome(first)).toEqual({ settled: false });
  });

  it('only clears the field when answered with nothing pending', () => {
    const before = { ...ui() };
    answer(answers[0]);
    const after: Partial<UiState> = { ...ui() };
    expect(after).toEqual({ ...before, [field]: null });
  });
});

it('opens the palette in command mode when no mode is given, also after file mode', () => {
  ui().openPalette('file');
  expect(ui()).toMatchObject({ paletteOpen: true, paletteMode: 'file' });
  ui().closePalette();
  ui().openPalette();
  expect(ui()).toMatchObject({ paletteOpen: true, paletteMode: 'command' });
});

