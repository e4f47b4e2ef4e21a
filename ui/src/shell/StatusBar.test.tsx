import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFERRED_COUNT_MS, useTextStats } from './StatusBar';
import { render } from './testing';
import { countText } from './textStats';

let shown: ReturnType<typeof useTextStats> | null = null;
function Probe({ text, count }: { text: string; count: typeof countText }) {
  shown = useTextStats(text, count);
  return null;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('useTextStats', () => {
  it('counts a short text at every change', () => {
    const count = vi.fn(countText);
    const view = render(<Probe text="one" count={count} />);
    view.rerender(<Probe text="one two" count={count} />);
    expect(shown?.counts.words).toBe(2);
    expect(count).toHaveBeenCalledTimes(2);
  });

  it('counts a 1 MB text once typing pauses, not at every key stroke', () => {
    const count = vi.fn(countText);
    let text = 'word '.repeat(200_000);
    const view = render(<Probe text={text} count={count} />);
    expect(count).toHaveBeenCalledTimes(1);
    for (let i = 0; i < 20; i++) {
      text += 'x ';
      view.rerender(<Probe text={text} count={count} />);
      act(() => void vi.advanceTimersByTime(50));
    }
    expect(count).toHaveBeenCalledTimes(1);
    expect(shown?.counts.words).toBe(200_000);
    act(() => void vi.advanceTimersByTime(DEFERRED_COUNT_MS));
    expect(count).toHaveBeenCalledTimes(2);
    expect(shown?.counts.words).toBe(200_020);
  });
});
