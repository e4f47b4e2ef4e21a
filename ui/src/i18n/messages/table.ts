import type { SourceText } from '../sourceTexts';

/**
 * One locale's translations, keyed by source text. Only source texts may be keys, so a typo in a key
 * fails the type check instead of silently showing the source text.
 */
export type MessageTable = Readonly<Partial<Record<SourceText, string>>>;
