// Typed calls of the dialog family: message boxes and the open and save pickers, modal to the main
// window. Every visible text comes from the caller, already translated.
import { invoke } from './transport';

export type MessageKind = 'info' | 'warning' | 'error';

export interface MessageOptions {
  /** The box's headline; the text becomes its body. */
  title?: string;
  kind?: MessageKind;
  /** The confirming button's label; the desktop's own "OK" or "Yes" when absent. */
  okLabel?: string;
}

export interface QuestionOptions extends MessageOptions {
  /** The declining button's label; the desktop's own "Cancel" or "No" when absent. */
  cancelLabel?: string;
}

type Buttons = 'ok' | 'okCancel' | 'yesNo';

let openBoxes = 0;

/** How many native boxes and pickers the page has open right now; they are no page elements. */
export const openNativeDialogs = () => openBoxes;

/** Calls a dialog operation, counted as open until it answers. */
async function shown<T>(name: string, args: Record<string, unknown>): Promise<T> {
  openBoxes += 1;
  try {
    return await invoke<T>(name, args);
  } finally {
    openBoxes -= 1;
  }
}

function showMessage(text: string, buttons: Buttons, options: QuestionOptions): Promise<boolean> {
  return shown<boolean>('dialog|message', {
    message: text,
    title: options.title ?? null,
    kind: options.kind ?? null,
    buttons,
    okLabel: options.okLabel ?? null,
    cancelLabel: options.cancelLabel ?? null,
  });
}

/** Shows a message with one button; resolves when the box closes. */
export async function message(text: string, options: MessageOptions = {}): Promise<void> {
  await showMessage(text, 'ok', options);
}

/** An OK / Cancel box: true for OK. */
export const confirm = (text: string, options: QuestionOptions = {}) => showMessage(text, 'okCancel', options);

/** A Yes / No question: true for Yes. */
export const ask = (text: string, options: QuestionOptions = {}) => showMessage(text, 'yesNo', options);

/** A named group of file extensions (without the dot; "*" admits every file). */
export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  /** Pick folders instead of files. */
  directory?: boolean;
  multiple?: boolean;
  filters?: DialogFilter[];
  /** A folder to start in, or a file to select. */
  defaultPath?: string;
}

export interface SaveDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  /** A file name, or a path whose folder exists. */
  defaultPath?: string;
}

/** The open picker: the chosen paths with `multiple`, else the one chosen path; null when cancelled. */
export function open(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function open(options?: OpenDialogOptions & { multiple?: false }): Promise<string | null>;
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return shown<string | string[] | null>('dialog|open', {
    title: options.title ?? null,
    directory: options.directory ?? false,
    multiple: options.multiple ?? false,
    filters: options.filters ?? [],
    defaultPath: options.defaultPath ?? null,
  });
}

/** The save picker, which asks before replacing an existing file: the chosen path, or null when cancelled. */
export const save = (options: SaveDialogOptions = {}) =>
  shown<string | null>('dialog|save', {
    title: options.title ?? null,
    filters: options.filters ?? [],
    defaultPath: options.defaultPath ?? null,
  });
