// The native side as the update tests see it: each command answers through a function of its
// arguments, which may throw the command's error text or return a promise that settles later.
// Commands without an answer fail as unknown.
import { vi } from 'vitest';
import type { UpdateInfo } from '../bridge';

export type CommandAnswer = (args: Record<string, unknown>) => unknown;

export interface Call {
  name: string;
  args: Record<string, unknown>;
}

const json = (value: unknown) =>
  new Response(JSON.stringify(value ?? null), { headers: { 'Content-Type': 'application/json' } });

/** Replaces the transport; answers the list the calls are recorded in. */
export function stubCommands(answers: Record<string, CommandAnswer>): Call[] {
  const calls: Call[] = [];
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    const name = decodeURIComponent(url.replace('ipc://localhost/', ''));
    const args = JSON.parse(String(init.body)) as Record<string, unknown>;
    calls.push({ name, args });
    const answer = answers[name];
    if (!answer) return new Response(JSON.stringify(`Command ${name} not found`), { status: 500 });
    try {
      return json(await answer(args));
    } catch (text) {
      return new Response(JSON.stringify(String(text)), { status: 500 });
    }
  });
  return calls;
}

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
