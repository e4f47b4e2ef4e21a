import { afterEach, describe, expect, it } from 'vitest';
import { setLocale, SOURCE_LOCALE } from '../i18n';
import { formatRelativeTime } from './relativeTime';

afterEach(() => setLocale(SOURCE_LOCALE));

// Local wall-clock times, so the calendar-day rules hold in any time zone.
const at = (year: number, month: number, day: number, hours = 0, minutes = 0, seconds = 0) =>
  new Date(year, month - 1, day, hours, minutes, seconds).getTime();

const NOW = at(2026, 3, 15, 10, 30);

describe('in the source language', () => {
  it.each([
    ['a time that is no number', Number.NaN, ''],
    ['30 seconds ago', NOW - 30_000, '刚刚'],
    ['30 seconds in the future', NOW + 30_000, '刚刚'],
    ['an hour in the future', NOW + 3_600_000, '刚刚'],
    ['one minute ago', NOW - 60_000, '1分钟前'],
    ['59 minutes and 59 seconds ago', NOW - 3_599_000, '59分钟前'],
    ['exactly one hour ago', NOW - 3_600_000, '今天 09:30'],
    ['just after midnight today', at(2026, 3, 15, 0, 1), '今天 00:01'],
    ['yesterday at 09:05', at(2026, 3, 14, 9, 5), '昨天 09:05'],
    ['yesterday just before midnight', at(2026, 3, 14, 23, 59, 59), '昨天 23:59'],
    ['two days ago', at(2026, 3, 13, 22, 0), '3月13日'],
    ['another year', at(2025, 12, 31, 12, 0), '2025年12月31日'],
  ])('%s', (_what, time, expected) => {
    expect(formatRelativeTime(time, NOW)).toBe(expected);
  });
});

it('takes yesterday across a month boundary', () => {
  expect(formatRelativeTime(at(2026, 2, 28, 18, 45), at(2026, 3, 1, 8, 0))).toBe('昨天 18:45');
});

it('uses the current locale for the phrases the platform formats', () => {
  setLocale('en-US');
  expect(formatRelativeTime(NOW - 5 * 60_000, NOW)).toBe('5 minutes ago');
  expect(formatRelativeTime(at(2026, 3, 13), NOW)).toBe('Mar 13');
  expect(formatRelativeTime(at(2024, 7, 4), NOW)).toBe('Jul 4, 2024');
});

it('reads the clock when no reference time is given', () => {
  expect(formatRelativeTime(Date.now() - 1_000)).toBe('刚刚');
});
