import { beforeEach, expect, it, vi } from 'vitest';
import { useTabStore } from '../documents/tabStore';
import { runQuitFlow } from './quitFlow';
import { useUiStore } from '../state/uiStore';

const saveAllDirty = vi.fn<() => Promise<boolean>>();
const finishQuit = vi.fn(async () => {});
vi.mock('../documents/saving', () => ({ saveAllDirty: () => saveAllDirty() }));
vi.mock('../commands/windowOps', () => ({ finishQuit: () => finishQuit() }));

const latest = () => ({ ...useTabStore.getState(), rootPath: null });

beforeEach(() => {
  saveAllDirty.mockReset();
  finishQuit.mockClear();
  useTabStore.setState({ tabs: [], activeId: null });
  useUiStore.setState({ quitRequest: null });
});

it('quits at once without unsaved documents', async () => {
  useTabStore.getState().newTab('clean.md');
  await runQuitFlow(latest);
  expect(useUiStore.getState().quitRequest).toBeNull();
  expect(finishQuit).toHaveBeenCalledOnce();
});

it.each([
  ['cancel', true, 0, 0],
  ['discard', true, 0, 1],
  ['save', true, 1, 1],
  ['save', false, 1, 0],
] as const)('asks about unsaved documents; "%s" (saves succeed: %s)', async (choice, saved, saves, quits) => {
  const store = useTabStore.getState();
  store.updateContent(store.newTab('a.md'), 'x');
  store.newTab('clean.md');
  saveAllDirty.mockResolvedValue(saved);
  const flow = runQuitFlow(latest);
  await vi.waitFor(() => expect(useUiStore.getState().quitRequest?.dirtyNames).toEqual(['a.md']));
  useUiStore.getState().resolveQuitConfirm(choice);
  await flow;
  expect(saveAllDirty).toHaveBeenCalledTimes(saves);
  expect(finishQuit).toHaveBeenCalledTimes(quits);
});
