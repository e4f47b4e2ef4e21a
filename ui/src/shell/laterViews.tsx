// The dialogs, panels and the palette that the first screen does not show (the recovery offer is
// part of it when there is something to recover, so it is not among them). Each loads apart from the
// page's entry, so start-up neither fetches nor runs their code. The views a key opens and types
// into at once are fetched once the first screen is up, so that they show at once and the keys
// typed right after find them there; the others load when first shown, so an idle window holds
// none of their code.
import { lazy, Suspense, type ComponentProps, type ComponentType } from 'react';

type Loader<P> = () => Promise<ComponentType<P>>;

const loads: Array<() => Promise<unknown>> = [];

/**
 * A view of `load`'s module: nothing until its code is there, then the view itself. With `fetchAhead`
 * its code is fetched by `fetchLaterViews`, else when it is first shown.
 */
function later<P extends object>(load: Loader<P>, { fetchAhead = false } = {}): ComponentType<P> {
  let loading: Promise<{ default: ComponentType<P> }> | null = null;
  const fetch = () => {
    loading ??= load().then(
      (view) => ({ default: view }),
      (error: unknown) => {
        loading = null; // a load cut short is tried again on the next use
        throw error;
      },
    );
    return loading;
  };
  if (fetchAhead) loads.push(fetch);
  const View = lazy(fetch);
  return (props: P) => (
    <Suspense fallback={null}>
      <View {...props} />
    </Suspense>
  );
}

/** Fetches the views fetched ahead; called once the first screen is up. Resolves when all are there. */
export async function fetchLaterViews(): Promise<void> {
  await Promise.allSettled(loads.map((fetch) => fetch()));
}

// Opened by a key and typed into or answered with keys at once.
const ahead = { fetchAhead: true };
export const CommandPalette = later(() => import('../commands/CommandPalette').then((m) => m.CommandPalette), ahead);
export const SettingsDialog = later(() => import('./SettingsDialog').then((m) => m.SettingsDialog), ahead);
export const SearchPanel = later(() => import('../search/SearchPanel').then((m) => m.SearchPanel), ahead);
export const ImageStrategyDialog = later(
  () => import('../editor/ImageStrategyDialog').then((m) => m.ImageStrategyDialog),
  ahead,
);
export const CloseTabDialog = later(() => import('../documents/CloseTabDialog').then((m) => m.CloseTabDialog), ahead);

// Opened by a click or by the program itself.
export const LoginDialog = later<ComponentProps<typeof import('../cloud/LoginDialog').LoginDialog>>(() =>
  import('../cloud/LoginDialog').then((m) => m.LoginDialog),
);
export const AboutDialog = later(() => import('../update/AboutDialog').then((m) => m.AboutDialog));
export const UpdateDialog = later<ComponentProps<typeof import('../update/UpdateDialog').UpdateDialog>>(() =>
  import('../update/UpdateDialog').then((m) => m.UpdateDialog),
);
export const ExternalChangeDialog = later<ComponentProps<typeof import('../documents/ExternalChangeDialog').ExternalChangeDialog>>(
  () => import('../documents/ExternalChangeDialog').then((m) => m.ExternalChangeDialog),
);
