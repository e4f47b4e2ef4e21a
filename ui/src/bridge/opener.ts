// Typed calls of the opener family: the system's browser, mail program and file manager.
import { invoke } from './transport';

/**
 * Opens an http, https, mailto or tel address with the system's handler. Any other address rejects
 * with "Not allowed to open url " and the address.
 */
export const openUrl = (url: string) => invoke<null>('opener|open_url', { url });

/** Shows the file or folder selected in the file manager (at least its folder opened). */
export const revealItemInDir = (path: string) => invoke<null>('opener|reveal_item_in_dir', { path });
