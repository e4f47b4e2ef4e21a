// What the native side answers the update tests with; the tests stub the call channel itself
// through `stubCommands` (bridge/fakeChannel).
import type { UpdateInfo } from '../bridge';

/** A release record as `check_app_update` answers it, with an update unless told otherwise. */
export const release = (changes: Partial<UpdateInfo> = {}): UpdateInfo => ({
  current: '0.1.7',
  latest_version: '0.2.0',
  download_url: 'https://cloud.example/api/v1/app/download/portable?c=update',
  installer_url: 'https://cloud.example/api/v1/app/download/installer?c=update',
  notes: '- 更快的预览',
  mandatory: false,
  has_update: true,
  ...changes,
});
