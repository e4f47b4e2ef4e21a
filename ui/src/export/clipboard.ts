// Plain text to the system clipboard.

/** Copies through a hidden editable element and the document's copy command; restores the selection. */
function copyThroughSelection(text: string): boolean {
  const selection = document.getSelection();
  const ranges = selection ? Array.from({ length: selection.rangeCount }, (_, i) => selection.getRangeAt(i)) : [];
  const focused = document.activeElement as HTMLElement | null;
  const holder = document.createElement('textarea');
  holder.value = text;
  holder.setAttribute('readonly', '');
  holder.style.cssText = 'position:fixed;left:-9999px;top:0;opacity:0';
  document.body.append(holder);
  const onCopy = (event: ClipboardEvent) => {
    event.clipboardData?.setData('text/plain', text);
    event.clipboardData?.setData('text/html', '');
    event.preventDefault();
  };
  document.addEventListener('copy', onCopy, true);
  let copied = false;
  try {
    holder.select();
    copied = document.execCommand('copy');
  } catch {
    copied = false;
  } finally {
    document.removeEventListener('copy', onCopy, true);
    holder.remove();
    focused?.focus?.();
    if (selection) {
      selection.removeAllRanges();
      for (const range of ranges) selection.addRange(range);
    }
  }
  return copied;
}

/** Writes `text` to the clipboard as plain text; answers whether it got there. Never throws. */
export async function writeClipboardText(text: string): Promise<boolean> {
  try {
    if (!navigator.clipboard?.writeText) throw null;
    await navigator.clipboard.writeText(text);
    return true;
  } catch (reason) {
    if (reason === null) console.warn('[clipboard] 写入纯文本被拒绝，降级到 execCommand');
    else console.warn('[clipboard] 写入纯文本被拒绝，降级到 execCommand', reason);
    return copyThroughSelection(text);
  }
}
