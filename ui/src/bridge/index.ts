// The interface's one way to the native side: calls, events and the records they carry.
export { invoke, listen } from './transport';
export type { InvokeArgs, Unlisten, ZuvraGlobal } from './transport';
export type { NativeEvents, NativeEventName, NativeEventHandler } from './events';
export * from './commands';
export type * from './types';
