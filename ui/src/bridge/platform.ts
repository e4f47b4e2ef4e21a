// Platform tests on the web view's user-agent text, read once when the interface loads.
const userAgent = typeof navigator === 'undefined' ? '' : navigator.userAgent;

/** The interface runs on macOS or iOS: Mac key bindings and title-bar arrangement. */
export const isMac = /Mac|iPhone|iPad|iPod/.test(userAgent);

/** The interface runs on Windows. */
export const isWindows = userAgent.includes('Windows');
