// The workspace: one folder shown as a tree, which of its folders are open and which entry is selected.
// Memory only; folders are listed one level at a time as they open, so a large tree costs nothing
// until the user walks into it.
import { create } from 'zustand';
import { listDir, type FileNode } from './fileAccess';
import { baseName } from './paths';

export interface FileStoreState {
  rootPath: string | null;
  rootName: string;
  tree: FileNode[];
  expanded: Record<string, boolean>;
  selectedPath: string | null;
  loading: boolean;

  openFolder: (path: string) => Promise<void>;
  /** Lists the root and every open folder that was listed before, so open folders show what is there now. */
  refresh: () => Promise<void>;
  toggleDir: (path: string) => Promise<void>;
  select: (path: string | null) => void;
  /** Leaves the workspace: no root, no tree, no selection. */
  closeWorkspace: () => void;
}

/** `nodes` with the node of `path` replaced by `patch(node)`, searched through the loaded children. */
function updateNode(nodes: FileNode[], path: string, patch: (node: FileNode) => FileNode): FileNode[] {
  let changed = false;
  const next = nodes.map((node) => {
    if (node.path === path) {
      changed = true;
      return patch(node);
    }
    if (node.children && node.children.length > 0 && path.startsWith(node.path + '/')) {
      const children = updateNode(node.children, path, patch);
      if (children !== node.children) {
        changed = true;
        return { ...node, children };
      }
    }
    return node;
  });
  return changed ? next : nodes;
}

export function findNode(nodes: FileNode[], path: string): FileNode | null {
  for (const node of nodes) {
    if (node.path === path) return node;
    if (node.children && path.startsWith(node.path + '/')) {
      const found = findNode(node.children, path);
      if (found) return found;
    }
  }
  return null;
}

/**
 * Lists `folder` again and, inside it, every folder that is open and was listed before; folders that
 * were never opened come back unlisted. A sub-folder that can no longer be read keeps no children.
 */
async function relist(folder: string, previous: FileNode[] | undefined, expanded: Record<string, boolean>): Promise<FileNode[]> {
  const listing = await listDir(folder);
  return Promise.all(
    listing.map(async (node) => {
      if (!node.isDir || !expanded[node.path]) return node;
      const before = previous ? findNode(previous, node.path) : null;
      if (!before?.children || before.children.length === 0) return node;
      try {
        return { ...node, children: await relist(node.path, before.children, expanded) };
      } catch {
        return node;
      }
    }),
  );
}

// Every listing of the root is numbered: an answer that arrives after a newer one started (another
// folder opened meanwhile) is dropped rather than shown for the wrong root.
let generation = 0;

export const useFileStore = create<FileStoreState>()((set, get) => ({
  rootPath: null,
  rootName: '',
  tree: [],
  expanded: {},
  selectedPath: null,
  loading: false,

  openFolder: async (path) => {
    const mine = ++generation;
    // The old root's rows and open folders go at once: nothing of it shows under the new name.
    set({ loading: true, rootPath: path, rootName: baseName(path), selectedPath: null, tree: [], expanded: { [path]: true } });
    try {
      const tree = await listDir(path);
      if (mine !== generation) return;
      set({ tree, loading: false });
    } catch (error) {
      if (mine !== generation) return;
      console.error('[fileStore] 读取目录失败', path, error);
      set({ tree: [], loading: false });
    }
  },

  refresh: async () => {
    const { rootPath, tree, expanded } = get();
    if (!rootPath) return;
    const mine = ++generation;
    set({ loading: true });
    try {
      const next = await relist(rootPath, tree, expanded);
      if (mine !== generation) return;
      set({ tree: next, loading: false });
    } catch (error) {
      if (mine !== generation) return;
      console.error('[fileStore] 读取目录失败', rootPath, error);
      set({ loading: false });
    }
  },

  toggleDir: async (path) => {
    const open = !get().expanded[path];
    set((state) => ({ expanded: { ...state.expanded, [path]: open } }));
    if (!open) return;
    const node = findNode(get().tree, path);
    if (!node || !node.isDir || (node.children && node.children.length > 0)) return;
    try {
      const children = await listDir(path);
      set((state) => ({ tree: updateNode(state.tree, path, (n) => ({ ...n, children })) }));
    } catch (error) {
      console.error('[fileStore] 展开失败', path, error);
    }
  },

  select: (selectedPath) => set({ selectedPath }),

  closeWorkspace: () => {
    generation++;
    set({ rootPath: null, rootName: '', tree: [], expanded: {}, selectedPath: null, loading: false });
  },
}));

/** Whether `path` is `folder` itself or lies inside it. */
export const isInside = (path: string, folder: string) => path === folder || path.startsWith(folder + '/');
