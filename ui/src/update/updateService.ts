// The calls around the release check and the one remembered choice, the skipped version.
import { appVersion, checkAppUpdate as invokeCheckAppUpdate, type UpdateInfo } from '../bridge';

/** Where the version the user chose to skip is remembered. */
export const SKIPPED_VERSION_KEY = 'md.update.skippedVersion';

/** The program's version, or "0.0.0" when the native side cannot say. */
export async function getAppVersion(): Promise<string> {
  try {
    return await appVersion();
  } catch {
    return '0.0.0';
  }
}

/** The latest release as the service reports it, or null when the check failed. */
export async function checkAppUpdate(): Promise<UpdateInfo | null> {
  try {
    return await invokeCheckAppUpdate();
  } catch {
    return null;
  }
}

/**
 * The latest release; when the check failed, a record without an update and with an empty
 * `latest_version`, which is how the manual checks tell "unreachable" from "up to date".
 */
export async function checkUpdateWithFallback(): Promise<UpdateInfo> {
  const info = await checkAppUpdate();
  if (info) return info;
  return {
    current: await getAppVersion(),
    latest_version: '',
    download_url: '',
    installer_url: '',
    notes: '',
    mandatory: false,
    has_update: false,
  };
}

/** The skipped version, or "" when none is remembered or storage cannot be read. */
export function getSkippedVersion(): string {
  try {
    return localStorage.getItem(SKIPPED_VERSION_KEY) ?? '';
  } catch {
    return '';
  }
}

/** Remembers `version` as skipped; when storage refuses, nothing is remembered. */
export function skipVersion(version: string): void {
  try {
    localStorage.setItem(SKIPPED_VERSION_KEY, version);
  } catch {
    // Skipping is a convenience: without storage the version is simply offered again.
  }
}

/** Whether the scheduler should put this answer in front of the user. */
export const shouldPromptUpdate = (info: UpdateInfo) => info.has_update && info.latest_version !== getSkippedVersion();
