// Whether the user is in the middle of a dialog, so that an update prompt does not cover it.
import { dialog } from '../bridge';

/** Every backdrop a dialog of the interface sits on: the shared ones and the sign-in dialog's own. */
export const DIALOG_BACKDROPS = '.overlay, .modal-backdrop, .login-overlay';

/** True while a dialog of the page or a native box or picker is open. */
export const isDialogShown = () =>
  dialog.openNativeDialogs() > 0 || document.querySelector(DIALOG_BACKDROPS) !== null;
