// Answers the outline's requests: in its worker, or on the page where no worker can run.
import { getLocale, setLocale } from '../i18n';
import type { OutlineAnswer, OutlineRequest } from './outlineClient';
import { extractOutline } from './outlineExtract';

/** Answers one request, in the request's language. */
export function outlineAnswer(request: OutlineRequest): OutlineAnswer {
  const before = getLocale();
  if (before !== request.locale) setLocale(request.locale);
  try {
    return { seq: request.seq, outline: extractOutline(request.text) };
  } finally {
    if (before !== request.locale) setLocale(before);
  }
}

