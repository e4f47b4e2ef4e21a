// Small PNG images made in the test itself, so no image tool has to be installed.

import { encodePng } from '../../../config/icons/png.mjs';

/**
 * A `width` x `height` opaque image whose pixels vary with `seed` (noisy enough that it does not
 * compress to almost nothing), as PNG file bytes.
 */
export function makePng(width, height, seed = 1) {
    let state = seed >>> 0 || 1;
    const next = () => {
        state ^= state << 13;
        state ^= state >>> 17;
        state ^= state << 5;
        return (state >>> 0) & 0xff;
    };
    const rgba = Buffer.alloc(width * height * 4);
    for (let y = 0; y < height; y += 1) {
        for (let x = 0; x < width; x += 1) {
            const at = (y * width + x) * 4;
            rgba[at] = (x * 4 + next() / 8) & 0xff;
            rgba[at + 1] = (y * 5 + next() / 8) & 0xff;
            rgba[at + 2] = next();
            rgba[at + 3] = 255;
        }
    }
    return encodePng(width, height, rgba);
}
