// What the check marks need to know about the main window without asking it: kept current by the
// full-screen command and by the title bar, which asks the window after every resize.
export const windowFlags = { fullScreen: false };
