import { describe, expect, test } from 'vitest';
import { formatClock, formatDuration, phrasesMatch } from '../src/api';

describe('formatDuration', () => {
  test.each([
    [0, '0m'],
    [59, '0m'],
    [60, '1m'],
    [1_500, '25m'],
    [3_599, '59m'],
    [3_600, '1h 00m'],
    [3_900, '1h 05m'],
    [36_000, '10h 00m'],
    [45_000, '12h 30m'],
    [360_000, '100h 00m'],
  ])('%d seconds read %s', (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });
});

describe('phrasesMatch', () => {
  const sentence = "I'm stopping early. I'll pick this up later.";
  test.each([
    ['the sentence itself', sentence],
    ['curly apostrophes', 'I\u2019m stopping early. I\u2018ll pick this up later.'],
    ['a backtick for an apostrophe', 'I`m stopping early. I`ll pick this up later.'],
    ['upper and mixed case', "I'M STOPPING EARLY. i'LL Pick This Up Later."],
    ['doubled inner blanks', "I'm  stopping early.   I'll pick\tthis up later."],
    ['blanks around it', "   I'm stopping early. I'll pick this up later.  \n"],
    ['no stop at the end', "I'm stopping early. I'll pick this up later"],
    ['several stops at the end', "I'm stopping early. I'll pick this up later..."],
  ])('matches with %s', (_, typed) => {
    expect(phrasesMatch(typed, sentence)).toBe(true);
  });

  test.each([
    ['a stop inside left out', "I'm stopping early I'll pick this up later."],
    ['a missing word', "I'm stopping early. I'll pick this up."],
    ['a straight quote for an apostrophe', 'I"m stopping early. I"ll pick this up later.'],
    ['a space before the final stop', "I'm stopping early. I'll pick this up later ."],
    ['nothing typed', ''],
  ])('does not match with %s', (_, typed) => {
    expect(phrasesMatch(typed, sentence)).toBe(false);
  });
});

describe('formatClock', () => {
  // Local wall-clock times, so the table holds in any time zone.
  const at = (hour: number, minute: number) =>
    new Date(2026, 11, 15, hour, minute).getTime() / 1000;
  // Some ICU versions put a narrow no-break space before the day period.
  const plain = (text: string) => text.replace(/[\u202f\u00a0]/g, ' ');

  test.each([
    ['en-US', 9, 5, '9:05 AM'],
    ['en-US', 0, 0, '12:00 AM'],
    ['en-US', 12, 30, '12:30 PM'],
    ['en-US', 23, 59, '11:59 PM'],
    ['en-GB', 9, 5, '9:05'],
    ['de-DE', 21, 7, '21:07'],
  ])('%s at %d:%d reads %s', (locale, hour, minute, text) => {
    expect(plain(formatClock(at(hour, minute), locale))).toBe(text);
  });

  test('uses the local time of day, whole minutes', () => {
    expect(plain(formatClock(at(9, 5) + 59, 'en-US'))).toBe('9:05 AM');
  });
});
