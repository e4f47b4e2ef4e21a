import { currentHtmlLang, translate } from '../i18n';

const MINUTE_MS = 60_000;
const HOUR_MS = 60 * MINUTE_MS;

const twoDigits = (n: number) => String(n).padStart(2, '0');

// Building a formatter costs far more than using one, and a list formats a time on every row it draws.
const relativeFormats = new Map<string, Intl.RelativeTimeFormat>();
const dateFormats = new Map<string, Intl.DateTimeFormat>();

function relativeFormat(lang: string): Intl.RelativeTimeFormat {
  let format = relativeFormats.get(lang);
  if (!format) relativeFormats.set(lang, (format = new Intl.RelativeTimeFormat(lang, { numeric: 'auto' })));
  return format;
}

function dateFormat(lang: string, withYear: boolean): Intl.DateTimeFormat {
  const key = `${lang}|${withYear}`;
  let format = dateFormats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(lang, { month: 'short', day: 'numeric', ...(withYear && { year: 'numeric' }) });
    dateFormats.set(key, format);
  }
  return format;
}

const sameDay = (a: Date, b: Date) =>
  a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

/**
 * A past time as a short text in the current language: "刚刚" under a minute (and for future times),
 * relative minutes under an hour, "今天 HH:MM" and "昨天 HH:MM" by local calendar day, else the date
 * with the year only when it is not the year of `now`. The empty text for a time that is no number.
 */
export function formatRelativeTime(time: number, now: number = Date.now()): string {
  if (!Number.isFinite(time)) return '';
  const elapsed = now - time;
  if (elapsed < MINUTE_MS) return translate('刚刚');
  const lang = currentHtmlLang();
  if (elapsed < HOUR_MS) {
    return relativeFormat(lang).format(-Math.floor(elapsed / MINUTE_MS), 'minute');
  }
  const given = new Date(time);
  const reference = new Date(now);
  const clock = `${twoDigits(given.getHours())}:${twoDigits(given.getMinutes())}`;
  if (sameDay(given, reference)) return translate('今天 {time}', { time: clock });
  const dayBefore = new Date(reference);
  dayBefore.setDate(reference.getDate() - 1);
  if (sameDay(given, dayBefore)) return translate('昨天 {time}', { time: clock });
  const withYear = given.getFullYear() !== reference.getFullYear();
  return dateFormat(lang, withYear).format(given);
}
