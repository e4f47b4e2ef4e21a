import { listen } from '../bridge';

const cancel = (event: Event) => event.preventDefault();

/**
 * Opens files dropped on the window: the shell hands over their paths (`drag-drop`), and `open` gets
 * the paths of each drop. The page's own drag events are cancelled, so a dropped file never makes the
 * web view leave the interface. Resolves the clean-up.
 */
export async function initDragDrop(open: (paths: string[]) => void): Promise<() => void> {
  document.addEventListener('dragover', cancel);
  document.addEventListener('drop', cancel);
  let unlisten = () => {};
  try {
    unlisten = listen('drag-drop', (event) => {
      if (event?.type === 'drop') open(Array.isArray(event.paths) ? event.paths : []);
    });
  } catch (error) {
    console.warn('[dragDrop] 未启用窗口拖放监听', error);
  }
  return () => {
    document.removeEventListener('dragover', cancel);
    document.removeEventListener('drop', cancel);
    unlisten();
  };
}
