import { useLayoutEffect, useState } from 'react';
import { useSettingsStore } from '../settings/settingsStore';

/** The media query that tells whether the system prefers dark colours. */
export const SYSTEM_DARK_QUERY = '(prefers-color-scheme: dark)';

/** The theme shown before the rule first runs. */
export const INITIAL_THEME = 'light';

/**
 * The theme for a `themeMode`: "system" follows the system's preference, any other value is the theme
 * itself (a stored value that is neither "light" nor "dark" is kept and shows the light theme).
 */
export function resolveTheme(mode: string, systemPrefersDark: boolean): string {
  if (mode !== 'system') return mode;
  return systemPrefersDark ? 'dark' : 'light';
}

function systemDarkQuery(): MediaQueryList | null {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function'
    ? window.matchMedia(SYSTEM_DARK_QUERY)
    : null;
}

/**
 * Reports the theme for `mode` at once, and for "system" again at every change of the system's
 * preference. Answers the function that stops following.
 */
export function followThemeMode(mode: string, onResolved: (theme: string) => void): () => void {
  const query = mode === 'system' ? systemDarkQuery() : null;
  onResolved(resolveTheme(mode, query?.matches ?? false));
  if (!query) return () => {};
  const onChange = (event: MediaQueryListEvent) => onResolved(resolveTheme(mode, event.matches));
  query.addEventListener('change', onChange);
  return () => query.removeEventListener('change', onChange);
}

/** Writes the theme into the html element's `data-theme`, which the dark token values key on. */
export function applyDocumentTheme(theme: string): void {
  document.documentElement.dataset.theme = theme;
}

/**
 * The resolved theme for the root view: follows the `themeMode` setting (and, for "system", the system's
 * preference) and keeps the html element's `data-theme` in step. Both effects run before the browser
 * paints, so a dark system never shows a light first frame.
 */
export function useResolvedTheme(): string {
  const themeMode = useSettingsStore((state) => state.themeMode);
  const [theme, setTheme] = useState(INITIAL_THEME);
  useLayoutEffect(() => followThemeMode(themeMode, setTheme), [themeMode]);
  useLayoutEffect(() => applyDocumentTheme(theme), [theme]);
  return theme;
}
