import { afterEach, expect, it } from 'vitest';
import { dialog } from '../bridge';
import { stubCommands } from '../bridge/fakeChannel';
import { isDialogShown } from './dialogShown';

afterEach(() => document.body.replaceChildren());

it.each([
  ['nothing', '<div class="app"><div class="statusbar"></div></div>', false],
  ['the shared overlay (palette, settings, prompts, update, About)', '<div class="overlay settings-overlay"></div>', true],
  ['the plain backdrop (quit, close tab, recovery)', '<div class="modal-backdrop"></div>', true],
  ['the sign-in dialog', '<div class="login-overlay"><div class="login-card"></div></div>', true],
  ['a context menu is no dialog', '<div class="context-menu"></div>', false],
])('%s', (_case, html, shown) => {
  document.body.innerHTML = html;
  expect(isDialogShown()).toBe(shown);
});

it.each([
  ['a message box', () => dialog.message('x')],
  ['a confirmation', () => dialog.confirm('x')],
  ['an open picker', () => dialog.open()],
  ['a save picker', () => dialog.save()],
])('%s counts while it is open, also when it fails', async (_case, show) => {
  let close: (outcome: 'ok' | 'fail') => void = () => {};
  stubCommands({
    'dialog|message': () => new Promise((resolve, reject) => (close = (o) => (o === 'ok' ? resolve(true) : reject('gone')))),
    'dialog|open': () => new Promise((resolve, reject) => (close = (o) => (o === 'ok' ? resolve(null) : reject('gone')))),
    'dialog|save': () => new Promise((resolve, reject) => (close = (o) => (o === 'ok' ? resolve(null) : reject('gone')))),
  });
  const first = show();
  await new Promise((resolve) => setTimeout(resolve, 0));
  expect(isDialogShown()).toBe(true);
  close('ok');
  await first;
  expect(isDialogShown()).toBe(false);

  const second = show().catch(() => 'failed');
  await new Promise((resolve) => setTimeout(resolve, 0));
  expect(isDialogShown()).toBe(true);
  close('fail');
  expect(await second).toBe('failed');
  expect(isDialogShown()).toBe(false);
});
