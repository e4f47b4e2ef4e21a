// The interface's one way to the native side: calls, events and the records they carry.
export { invoke, listen } from './transport';
export type { InvokeArgs, Unlisten, ZuvraGlobal } from './transport';
export type { DragDropEvent, NativeEvents, NativeEventName, NativeEventHandler } from './events';
export * from './commands';
// The shell's command families, one namespace each: `fs.readFile`, `dialog.open`, `appWindow.setTitle`, ...
export * as fs from './fs';
export * as dialog from './dialog';
export * as opener from './opener';
export * as appWindow from './window';
export * as paths from './path';
// External links open in the system's browser from the moment the bridge is loaded.
import './links';
export type * from './types';
