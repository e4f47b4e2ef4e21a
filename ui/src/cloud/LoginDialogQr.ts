// The QR code of a WeChat sign-in: drawn on a canvas from the text the sign-in service gives, or,
// when it gives only a page, that page in a frame.
import qrcode from 'qrcode-generator';

/** CSS pixels per QR module on the canvas. */
export const QR_MODULE_SIZE = 6;
/** Empty modules around the code on each side. */
export const QR_QUIET_ZONE = 4;
/** Size in pixels of the frame that shows the service's QR page. */
export const QR_FRAME_WIDTH = 300;
export const QR_FRAME_HEIGHT = 400;

const LOOPBACK_HOSTS = new Set(['127.0.0.1', 'localhost', '[::1]']);

/**
 * The address the frame loads for a QR page: the page with `self_redirect=true`, so the page's own
 * redirect after the scan stays inside the frame. Only an https page (or plain http on this
 * machine) without credentials in it is framed; anything else gives null and the frame stays empty.
 * The page's policy and the shell narrow it further to the sign-in service's own origin.
 */
export function qrFrameAddress(page: string | null): string | null {
  if (!page) return null;
  let url: URL;
  try {
    url = new URL(page);
  } catch {
    return null;
  }
  const secure = url.protocol === 'https:';
  const loopback = url.protocol === 'http:' && LOOPBACK_HOSTS.has(url.hostname);
  if ((!secure && !loopback) || url.username || url.password) return null;
  url.searchParams.set('self_redirect', 'true');
  return url.href;
}

/** The text as one byte per character of its UTF-8 form, so any text reaches the code intact. */
const utf8Bytes = (text: string) => String.fromCharCode(...new TextEncoder().encode(text));

/**
 * Draws `content` as a QR code (smallest version that holds it, error correction M) on `canvas`,
 * white with black modules, sharp at the screen's pixel ratio. False when the canvas has no 2-D
 * context or the text cannot be encoded (too long for any version); the canvas is then untouched.
 */
export function drawQrCode(canvas: HTMLCanvasElement, content: string): boolean {
  const context = canvas.getContext('2d');
  if (!context) return false;
  let code: ReturnType<typeof qrcode>;
  try {
    code = qrcode(0, 'M');
    code.addData(utf8Bytes(content), 'Byte');
    code.make();
  } catch {
    return false;
  }
  const count = code.getModuleCount();
  const side = (count + 2 * QR_QUIET_ZONE) * QR_MODULE_SIZE;
  const ratio = window.devicePixelRatio || 1;
  canvas.width = Math.round(side * ratio);
  canvas.height = Math.round(side * ratio);
  canvas.style.width = `${side}px`;
  canvas.style.height = `${side}px`;
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.imageSmoothingEnabled = false;
  context.fillStyle = '#ffffff';
  context.fillRect(0, 0, side, side);
  context.fillStyle = '#000000';
  for (let row = 0; row < count; row++) {
    for (let col = 0; col < count; col++) {
      if (!code.isDark(row, col)) continue;
      context.fillRect(
        (col + QR_QUIET_ZONE) * QR_MODULE_SIZE,
        (row + QR_QUIET_ZONE) * QR_MODULE_SIZE,
        QR_MODULE_SIZE,
        QR_MODULE_SIZE,
      );
    }
  }
  return true;
}
