// Putting images into a document: pasted, dropped or picked, each one stored by the image strategy and
// linked at the cursor. Questions (save first, which strategy) may be open for a while; the links still
// go into the document the images were given to, wherever the user went in the meantime.
import { EditorView } from '@codemirror/view';
import { dialog, fs } from '../bridge';
import { useCloudStore } from '../cloud/cloudStore';
import { commandRegistry } from '../state/commandRegistry';
import { flushPendingText, useTabStore } from '../documents/tabStore';
import { translate } from '../i18n';
import { useSettingsStore } from '../settings/settingsStore';
import { useUiStore, type ImageStrategyChoice } from '../state/uiStore';
import { getActiveEditor } from './activeEditor';
import { buildImageMarkdown, generateImageName, isImageFile, mimeForPath } from './imageNames';
import { compressImage, externalizeBase64Images, relinkChanges, relinkImages, resolveImageUrl } from './imageStorage';

/** What an image arrives as: a pasted or dropped file, or a clipboard item made into one. */
export type ImageSource = Pick<File, 'name' | 'type' | 'arrayBuffer'>;

export async function readFileBytes(file: ImageSource): Promise<Uint8Array> {
  return new Uint8Array(await file.arrayBuffer());
}

/** The strategy for one image: the setting, or the user's answer when it is "ask" (null: skip it). */
async function strategyFor(fileName: string): Promise<ImageStrategyChoice | null> {
  const setting = useSettingsStore.getState().imageStrategy;
  if (setting !== 'ask') return setting;
  return useUiStore.getState().requestImageStrategy(fileName);
}

/**
 * Inserts `text` into the tab at `offset` (clamped to its length) and answers the offset after it, or
 * null when the tab is gone. The view takes the edit while it shows that tab, so it joins the undo
 * history; otherwise the tab's text is changed in the store.
 */
function insertIntoTab(view: EditorView, tabId: string, offset: number, text: string): number | null {
  const tabs = useTabStore.getState();
  if (tabs.activeId === tabId && getActiveEditor() === view) {
    const at = Math.min(offset, view.state.doc.length);
    view.dispatch({ changes: { from: at, insert: text }, selection: { anchor: at + text.length }, scrollIntoView: true });
    return at + text.length;
  }
  const tab = tabs.tabs.find((t) => t.id === tabId);
  if (!tab) return null;
  const at = Math.min(offset, tab.content.length);
  tabs.updateContent(tabId, tab.content.slice(0, at) + text + tab.content.slice(at));
  return at + text.length;
}

/** Offers to save an untitled document first, so its images can be files; answers its path then. */
async function pathAfterOfferingSave(tabId: string): Promise<string | null> {
  const message =
    translate('保存文档后，图片将以独立文件存储（文档同级 .assets 目录），\n') +
    translate('避免 base64 内嵌导致文档体积膨胀。\n\n现在保存吗？');
  const save = await dialog.confirm(message, {
    title: translate('保存文档'),
    kind: 'info',
    okLabel: translate('保存'),
    cancelLabel: translate('暂不（图片将内嵌）'),
  });
  if (save) await commandRegistry.execute('file.saveAs');
  return useTabStore.getState().tabs.find((t) => t.id === tabId)?.path ?? null;
}

/**
 * Stores every image among `files` by the image strategy and links them at the cursor, one after the
 * other, separated by an empty line. Answers whether at least one was inserted.
 */
export async function insertImageFiles(view: EditorView, files: readonly ImageSource[]): Promise<boolean> {
  const images = files.filter((file) => isImageFile(file.name, file.type));
  if (images.length === 0) return false;

  const tabs = useTabStore.getState();
  const tabId = tabs.activeId;
  const tab = tabs.tabs.find((t) => t.id === tabId);
  if (!tabId || !tab) return false;
  const docPath = tab.path ?? (await pathAfterOfferingSave(tabId));

  // Taken once: edits made while a question is open do not move it; only this call's insertions do.
  let offset: number | null = view.state.selection.main.head;
  let inserted = 0;
  for (const [index, file] of images.entries()) {
    let bytes: Uint8Array;
    try {
      bytes = await readFileBytes(file);
    } catch (cause) {
      console.error('[image] 读取图片失败', cause);
      continue;
    }
    const image = await compressImage(bytes, file.type || 'image/png');
    if (image.compressed) {
      console.info(
        translate('[image] 已压缩为 WebP：{arg}KB 节省（{size} → {length} 字节）', {
          arg: Math.round((bytes.length - image.bytes.length) / 1024),
          size: bytes.length,
          length: image.bytes.length,
        }),
      );
    }
    const fileName = generateImageName(image.mime, index);
    const strategy = await strategyFor(fileName);
    if (strategy === null) continue;

    const resolved = await resolveImageUrl({ strategy, docPath, originalPath: null, fileName, ...image });
    if (resolved.degradedFrom && !resolved.error) {
      const to = resolved.url.startsWith('data:') ? 'base64' : 'assetDir';
      console.info(`[image] 策略 ${resolved.degradedFrom} 不可用，已降级为 ${to}`);
    }
    const text = (inserted > 0 ? '\n\n' : '') + buildImageMarkdown('', resolved.url);
    offset = insertIntoTab(view, tabId, offset, text);
    if (offset === null) {
      console.error('[image] 文档已关闭，图片未插入', fileName);
      break;
    }
    inserted++;
  }
  if (inserted > 0 && getActiveEditor() === view) view.focus();
  return inserted > 0;
}

/** The images on the system clipboard, read through the asynchronous clipboard. */
async function clipboardImages(): Promise<ImageSource[]> {
  const images: ImageSource[] = [];
  for (const item of await navigator.clipboard.read()) {
    const type = item.types.find((t) => t.startsWith('image/'));
    if (type) images.push(new File([await item.getType(type)], '', { type }));
  }
  return images;
}

/** True when the clipboard data offers nothing but images (or nothing this engine shows). */
const offersOnlyImages = (data: DataTransfer) => [...data.types].every((t) => t === 'Files' || t.startsWith('image/'));

function takeFiles(event: Event, view: EditorView, files: readonly ImageSource[]): boolean {
  event.preventDefault();
  void insertImageFiles(view, files);
  return true;
}

/**
 * The paste and drop handler. A pasted image reaches the engine without files in the paste event, so a
 * paste that offers no text is read from the clipboard itself; the read must start inside the event.
 */
export const imagePasteHandler = EditorView.domEventHandlers({
  paste(event, view) {
    const data = event.clipboardData;
    if (!data) return false;
    if (data.files.length > 0) return takeFiles(event, view, [...data.files]);
    if (!offersOnlyImages(data) || !navigator.clipboard?.read) return false;
    event.preventDefault();
    clipboardImages().then(
      (images) => insertImageFiles(view, images),
      (cause) => console.error('[image] 读取剪贴板图片失败', cause),
    );
    return true;
  },
  drop(event, view) {
    const files = event.dataTransfer?.files;
    if (!files || files.length === 0) return false;
    return takeFiles(event, view, [...files]);
  },
});

const PICKER_EXTENSIONS = ['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'bmp', 'avif'];

/** The body of `format.image`: one image from the file picker, linked at the cursor. */
export async function insertImageFromPicker(view: EditorView | null = getActiveEditor()): Promise<void> {
  let step = translate('打开文件选择器');
  try {
    const picked = await dialog.open({ filters: [{ name: translate('图片'), extensions: PICKER_EXTENSIONS }] });
    if (!picked) return;

    step = translate('读取图片文件');
    const image = await compressImage(await fs.readFile(picked), mimeForPath(picked));

    step = translate('确定图片存储方式');
    const fileName = generateImageName(image.mime);
    const strategy = await strategyFor(fileName);
    if (strategy === null) return;
    const docPath = useTabStore.getState().activeTab()?.path ?? null;
    const resolved = await resolveImageUrl({ strategy, docPath, originalPath: picked, fileName, ...image });
    if (resolved.error) console.warn('[format.image] 落地策略降级：', resolved.error);

    step = translate('插入编辑器');
    if (!view) return;
    const link = buildImageMarkdown('', resolved.url);
    const at = view.state.selection.main.head;
    view.dispatch({ changes: { from: at, insert: link }, selection: { anchor: at + link.length }, scrollIntoView: true });
    view.focus();
  } catch (cause) {
    console.error(`[format.image] 插入图片失败（${step}）`, cause);
    const detail = cause instanceof Error ? `${cause.name}: ${cause.message}` : String(cause);
    dialog
      .message(translate('图片插入失败（{arg}）。\n\n{arg2}', { arg: step, arg2: detail }), {
        title: translate('插入图片'),
        kind: 'error',
      })
      .catch(() => {});
  }
}

/** The body of `image.externalizeBase64`: the active document's embedded images become files. */
export async function externalizeActiveDocumentImages(): Promise<void> {
  flushPendingText();
  const tab = useTabStore.getState().activeTab();
  if (!tab?.path) return;
  const result = await externalizeBase64Images(tab.path, tab.content);
  const notices = useCloudStore.getState();
  if (result.count === 0) {
    notices.setNotice(translate('没有发现可外置的内嵌图片'));
    return;
  }
  // The files were written while the user may have typed on: relink the text as it is now, keys the
  // editor has not handed over included, and in the editor as changes, so the cursor stays where it was.
  flushPendingText();
  const store = useTabStore.getState();
  const current = store.tabs.find((t) => t.id === tab.id);
  if (!current) return;
  const view = getActiveEditor();
  if (view && store.activeId === tab.id && view.state.doc.toString() === current.content) {
    view.dispatch({ changes: relinkChanges(current.content, result.links) });
    flushPendingText();
  } else {
    store.updateContent(tab.id, relinkImages(current.content, result.links));
  }
  notices.setNotice(translate('已外置 {n} 张图片（文档瘦身 {kb}KB）', { n: result.count, kb: Math.round(result.savedChars / 1024) }));
}
