// Turning a file's bytes into text. The detection order matters: byte-order marks first, then strict
// UTF-8, then the zero-byte pattern of BOM-less UTF-16, then strict GBK / GB18030, and only then a lossy
// UTF-8 reading that never fails.

/** The encodings a document can be read in, as the status bar names them. */
export type TextEncodingName = 'UTF-8' | 'UTF-8 BOM' | 'UTF-16LE' | 'UTF-16BE' | 'GBK';

export interface DecodedText {
  text: string;
  encoding: TextEncodingName;
  /**
   * True when the text is not a faithful reading of the bytes: malformed sequences became U+FFFD, or no
   * encoding fitted and the bytes were read as UTF-8 anyway. Such text is never written back unasked.
   */
  lossy: boolean;
}

function decodeStrict(label: string, bytes: Uint8Array, afterMark = false): string | null {
  try {
    return new TextDecoder(label, { fatal: true, ignoreBOM: afterMark }).decode(bytes);
  } catch {
    return null;
  }
}

/**
 * Decodes with replacement of malformed sequences. Lossy only when a strict reading of the same bytes
 * fails: a file may hold U+FFFD as a character of its own.
 */
function decodeReplacing(label: string, bytes: Uint8Array, afterMark: boolean): { text: string; lossy: boolean } {
  const strict = decodeStrict(label, bytes, afterMark);
  if (strict !== null) return { text: strict, lossy: false };
  return { text: new TextDecoder(label, { ignoreBOM: afterMark }).decode(bytes), lossy: true };
}

function startsWith(bytes: Uint8Array, ...mark: number[]): boolean {
  return bytes.length >= mark.length && mark.every((byte, i) => bytes[i] === byte);
}

/** The share of zero bytes at even and at odd offsets. */
function zeroShares(bytes: Uint8Array): { even: number; odd: number } {
  let even = 0;
  let odd = 0;
  for (let i = 0; i < bytes.length; i += 2) {
    if (bytes[i] === 0) even++;
    if (bytes[i + 1] === 0) odd++;
  }
  const half = bytes.length / 2;
  return { even: even / half, odd: odd / half };
}

/** Reads `bytes` as text in the first encoding that fits; never fails. */
export function decodeBytes(bytes: Uint8Array): DecodedText {
  if (startsWith(bytes, 0xff, 0xfe)) return { ...decodeReplacing('utf-16le', bytes.subarray(2), true), encoding: 'UTF-16LE' };
  if (startsWith(bytes, 0xfe, 0xff)) return { ...decodeReplacing('utf-16be', bytes.subarray(2), true), encoding: 'UTF-16BE' };
  if (startsWith(bytes, 0xef, 0xbb, 0xbf)) {
    return { ...decodeReplacing('utf-8', bytes.subarray(3), true), encoding: 'UTF-8 BOM' };
  }

  const utf8 = decodeStrict('utf-8', bytes, true);
  if (utf8 !== null && !utf8.includes('\0')) return { text: utf8, encoding: 'UTF-8', lossy: false };

  if (bytes.length >= 4 && bytes.length % 2 === 0) {
    const { even, odd } = zeroShares(bytes);
    if (Math.max(even, odd) > 0.3) {
      // Equal shares read as big-endian. No mark to strip here: a mark would have been caught above.
      return odd > even
        ? { ...decodeReplacing('utf-16le', bytes, true), encoding: 'UTF-16LE' }
        : { ...decodeReplacing('utf-16be', bytes, true), encoding: 'UTF-16BE' };
    }
  }

  const gbk = decodeStrict('gbk', bytes) ?? decodeStrict('gb18030', bytes);
  if (gbk !== null) return { text: gbk, encoding: 'GBK', lossy: false };

  return { text: new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes), encoding: 'UTF-8', lossy: true };
}

/** The share of UTF-16 code units that cannot be shown: control characters other than TAB, LF, CR, and U+FFFD. */
export function invisibleRatio(text: string): number {
  if (text.length === 0) return 0;
  let bad = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if ((unit < 32 && unit !== 9 && unit !== 10 && unit !== 13) || unit === 0xfffd) bad++;
  }
  return bad / text.length;
}

