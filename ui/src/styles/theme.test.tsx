import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { render } from '../shell/testing';
import { useSettingsStore } from '../settings/settingsStore';
import { followThemeMode, resolveTheme, SYSTEM_DARK_QUERY, useResolvedTheme } from './theme';

/** A system colour preference the test can switch, behind window.matchMedia. */
function systemPreference(initiallyDark: boolean) {
  let dark = initiallyDark;
  const listeners = new Set<(event: MediaQueryListEvent) => void>();
  const query = {
    media: SYSTEM_DARK_QUERY,
    get matches() {
      return dark;
    },
    addEventListener: (_: 'change', listener: (event: MediaQueryListEvent) => void) => listeners.add(listener),
    removeEventListener: (_: 'change', listener: (event: MediaQueryListEvent) => void) => listeners.delete(listener),
  };
  vi.stubGlobal(
    'matchMedia',
    vi.fn((media: string) => {
      if (media !== SYSTEM_DARK_QUERY) throw new Error(`unexpected query ${media}`);
      return query;
    }),
  );
  return {
    listeners,
    switchTo(nextDark: boolean) {
      dark = nextDark;
      act(() => listeners.forEach((listener) => listener({ matches: nextDark } as MediaQueryListEvent)));
    },
  };
}

function ThemeProbe() {
  const theme = useResolvedTheme();
  return <div className="app" data-theme={theme} />;
}

beforeEach(() => {
  delete document.documentElement.dataset.theme;
  act(() => useSettingsStore.getState().setThemeMode('system'));
});

describe('resolveTheme', () => {
  it.each([
    ['system', true, 'dark'],
    ['system', false, 'light'],
    ['light', true, 'light'],
    ['dark', false, 'dark'],
    ['sepia', true, 'sepia'],
  ])('%s with a dark system %s is %s', (mode, systemDark, theme) => {
    expect(resolveTheme(mode, systemDark)).toBe(theme);
  });
});

describe('followThemeMode', () => {
  it('reports at once and follows the system only while the mode is "system"', () => {
    const system = systemPreference(true);
    const seen: string[] = [];
    const stop = followThemeMode('system', (theme) => seen.push(theme));
    system.switchTo(false);
    stop();
    system.switchTo(true);
    expect(seen).toEqual(['dark', 'light']);
    expect(system.listeners.size).toBe(0);

    followThemeMode('light', (theme) => seen.push(theme))();
    expect(seen).toEqual(['dark', 'light', 'light']);
    expect(system.listeners.size).toBe(0);
  });

  it('answers light for "system" where the engine has no media queries', () => {
    vi.stubGlobal('matchMedia', undefined);
    const seen: string[] = [];
    followThemeMode('system', (theme) => seen.push(theme))();
    expect(seen).toEqual(['light']);
  });
});

describe('useResolvedTheme', () => {
  const themes = (container: HTMLElement) => [
    document.documentElement.dataset.theme,
    container.querySelector('.app')?.getAttribute('data-theme'),
  ];

  it('follows a dark system from the first render and switches without a restart', () => {
    const system = systemPreference(true);
    const { container } = render(<ThemeProbe />);
    expect(themes(container)).toEqual(['dark', 'dark']);
    system.switchTo(false);
    expect(themes(container)).toEqual(['light', 'light']);
  });

  it('stops following the system for an explicit choice and picks it up again for "system"', () => {
    const system = systemPreference(true);
    const { container } = render(<ThemeProbe />);
    act(() => useSettingsStore.getState().setThemeMode('light'));
    expect(themes(container)).toEqual(['light', 'light']);
    system.switchTo(true);
    expect(themes(container)).toEqual(['light', 'light']);
    expect(system.listeners.size).toBe(0);

    act(() => useSettingsStore.getState().setThemeMode('system'));
    expect(themes(container)).toEqual(['dark', 'dark']);
  });

  it('writes a stored mode that is no theme as it is', () => {
    systemPreference(true);
    act(() => useSettingsStore.setState({ themeMode: 'sepia' as never }));
    const { container } = render(<ThemeProbe />);
    expect(themes(container)).toEqual(['sepia', 'sepia']);
  });
});
