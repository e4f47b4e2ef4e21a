// The update check as the rest of the interface uses it.
export { AboutDialog } from './AboutDialog';
export { UpdateDialog } from './UpdateDialog';
export { useUpdateScheduler } from './updateScheduler';
export { checkUpdateWithFallback } from './updateService';
