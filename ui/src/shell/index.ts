// The root view that composes every subsystem, as the entry mounts it.
export { App } from './App';
export { ErrorBoundary } from './ErrorBoundary';
export { checkInlineStyles } from './inlineStyleCheck';
