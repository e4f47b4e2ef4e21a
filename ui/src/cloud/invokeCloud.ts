// The one way the interface calls cloud commands: a failure becomes an Error whose message is the
// backend's text, so callers can catch it like any other failure and show it unchanged.
import { invoke, type CachedProfile, type CloudDoc, type InvokeArgs } from '../bridge';

/** Calls a cloud command; rejects with an Error carrying the command's error text. */
export async function invokeCloud<T>(name: string, args?: InvokeArgs): Promise<T> {
  try {
    return await invoke<T>(name, args);
  } catch (reason) {
    throw new Error(String(reason));
  }
}

/** The stored sign-in, or null. */
export const cloudSession = () => invokeCloud<CachedProfile | null>('cloud_session');

/** Forgets the stored sign-in. */
export const cloudLogout = () => invokeCloud<null>('cloud_logout');

/** The documents of the cloud store. */
export const cloudListDocs = () => invokeCloud<CloudDoc[]>('cloud_list_docs');
