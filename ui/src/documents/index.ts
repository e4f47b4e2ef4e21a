// Documents: the open tabs, reading and writing files, saving and autosave.
export * from './decode';
export * from './fileAccess';
export * from './paths';
export * from './recentStore';
export * from './saving';
export * from './tabStore';
export { watcher } from './watcher';
export { closeTabAsking } from './closeTab';
export * from './fileStore';
export * from './fileOps';
