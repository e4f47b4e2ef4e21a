// The cloud account as the interface sees it, and the interface's one current notice or error
// (which every feature reports through, not only the cloud ones). Memory only: the native session
// file is the lasting state.
import { create } from 'zustand';
import type { CachedProfile, CloudDoc } from '../bridge';
import { showSaveErrorsIn } from '../documents/saving';
import { cloudListDocs, cloudLogout, cloudSession } from './invokeCloud';

export interface CloudState {
  /** The signed-in user; null means signed out. */
  profile: CachedProfile | null;
  /** True once `restore` has finished, whatever it found. */
  checked: boolean;
  /** True while a sign-out is under way; a second one is not started meanwhile. */
  signingOut: boolean;
  /** The last listing of the cloud store. */
  docs: CloudDoc[];
  error: string | null;
  notice: string | null;
  /** Counts the messages set, so the same text set again is shown again. */
  told: number;
  /** The document keys whose last automatic upload failed: their tabs' text is not in the cloud. */
  unsynced: string[];

  /** Reads the stored sign-in; never rejects. */
  restore: () => Promise<void>;
  /** Lists the cloud documents; a silent refresh keeps the old list and shows nothing on failure. */
  refreshDocs: (silent?: boolean) => Promise<void>;
  /** Signs out; a failure keeps the profile and is shown through `error`, never thrown. */
  signOut: () => Promise<void>;
  setProfile: (profile: CachedProfile | null) => void;
  /** A non-empty message also clears the notice. */
  setError: (message: string | null) => void;
  /** A non-empty message also clears the error. */
  setNotice: (message: string | null) => void;
  setUnsynced: (key: string, unsynced: boolean) => void;
}

export const useCloudStore = create<CloudState>()((set, get) => ({
  profile: null,
  checked: false,
  signingOut: false,
  docs: [],
  error: null,
  notice: null,
  told: 0,
  unsynced: [],

  restore: async () => {
    try {
      const profile = await cloudSession();
      set({ profile, checked: true });
    } catch (error) {
      set({ checked: true, error: null });
      console.warn('[cloud] 恢复登录态失败', error);
    }
  },

  refreshDocs: async (silent = false) => {
    try {
      const docs = await cloudListDocs();
      set({ docs, error: null });
    } catch (error) {
      if (!silent) set((state) => ({ docs: [], error: String(error), told: state.told + 1 }));
    }
  },

  signOut: async () => {
    if (get().signingOut) return;
    set({ signingOut: true });
    try {
      await cloudLogout();
      set({ profile: null, docs: [], signingOut: false });
    } catch (error) {
      set((state) => ({ error: String(error), signingOut: false, told: state.told + 1 }));
    }
  },

  setProfile: (profile) => set({ profile }),
  setError: (error) => set((state) => (error ? { error, notice: null, told: state.told + 1 } : { error })),
  setNotice: (notice) => set((state) => (notice ? { notice, error: null, told: state.told + 1 } : { notice })),
  setUnsynced: (key, unsynced) =>
    set((state) =>
      state.unsynced.includes(key) === unsynced
        ? state
        : { unsynced: unsynced ? [...state.unsynced, key] : state.unsynced.filter((k) => k !== key) },
    ),
}));

showSaveErrorsIn((message) => useCloudStore.getState().setError(message));
