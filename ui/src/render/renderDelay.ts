// How long the preview and the outline wait after the last change of the text.

export const RENDER_DELAY_MS = 120;
export const LONG_TEXT_RENDER_DELAY_MS = 320;
/** Texts longer than this (UTF-16 code units) wait the longer delay: their renders cost more. */
export const LONG_TEXT_CHARS = 200_000;

/** The delay for a text of `length` UTF-16 code units. */
export const renderDelayFor = (length: number) => (length > LONG_TEXT_CHARS ? LONG_TEXT_RENDER_DELAY_MS : RENDER_DELAY_MS);
