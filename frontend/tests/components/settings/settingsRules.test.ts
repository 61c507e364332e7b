import { describe, expect, it } from 'vitest';
import {
  MB,
  cacheAlert,
  cacheFigures,
  cachedLine,
  countRequests,
  fontSizeChoice,
  parseMaxRedirects,
  parseTimeout,
  sliderPosition,
  timeoutSeconds,
} from '../../../components/settings/settingsRules';
import { createRequest, type Collection } from '../../../store/records';

describe('number fields', () => {
  it.each([
    ['0', 0],
    ['', 30000],
    [null, 30000],
    ['abc', 30000],
    ['2500', 2500],
    [4000, 4000],
    ['12.9', 12],
    ['-5', -5],
  ])('Request Timeout %j stores %i', (text, stored) => {
    expect(parseTimeout(text)).toBe(stored);
  });

  it.each([
    ['0', 10],
    ['', 10],
    [null, 10],
    ['x', 10],
    ['5', 5],
    ['-3', 1],
    ['999', 50],
  ])('Max Redirects %j stores %i (never unlimited)', (text, stored) => {
    expect(parseMaxRedirects(text)).toBe(stored);
  });

  it('shows the timeout in seconds with one decimal', () => {
    expect([timeoutSeconds(0), timeoutSeconds(30000), timeoutSeconds(1250)]).toEqual(['0.0', '30.0', '1.3']);
  });
});

describe('control positions', () => {
  it.each([
    [10, 'small'],
    [12, 'small'],
    [13, 'medium'],
    [14, 'medium'],
    [16, 'large'],
    [20, 'large'],
  ])('font size %i reads as %s', (size, choice) => {
    expect(fontSizeChoice(size)).toBe(choice);
  });

  it.each([
    [300, 30],
    [600, 40],
    [60, 20],
    [255, 26],
  ])('a %i px sidebar puts the slider at %i', (width, pos) => {
    expect(sliderPosition(width)).toBe(pos);
  });
});

describe('response cache figures', () => {
  it.each([
    ['empty', 0, 10 * MB, null, 0],
    ['below 80 %', 7 * MB, 10 * MB, null, 70],
    ['9.5 of 10 MB', 9.5 * MB, 10 * MB, ['info', 'Response cache is almost full', 'Cache size: 9.50 MB of 10 MB. Consider clearing old responses to free up space.'], 95],
    ['one body above the limit', 12 * MB, 10 * MB, ['warning', 'Response cache is full', 'Cache size: 12.00 MB of 10 MB. Oldest responses will be evicted automatically.'], 100],
  ])('%s', (_what, bytes, limit, alert, use) => {
    const f = cacheFigures(bytes, limit);
    const a = cacheAlert(f);
    expect(a ? [a.type, a.title, a.text] : null).toEqual(alert);
    expect(Math.round(f.use)).toBe(use);
  });

  it('counts bodies in words', () => {
    expect([cachedLine(1, 10), cachedLine(0, 5), cachedLine(3, 20)]).toEqual([
      '1 response cached (max 10)',
      '0 responses cached (max 5)',
      '3 responses cached (max 20)',
    ]);
  });
});

describe('data counts', () => {
  it('counts requests at any depth; empty folders add nothing', () => {
    const r = (id: string) => ({ id, name: id, request: createRequest() });
    const collections: Collection[] = [
      { id: 'a', name: 'A', items: [r('1'), { id: 'f', name: 'F', items: [{ id: 'g', name: 'G', items: [r('2'), r('3')] }, { id: 'e', name: 'E', items: [] }] }] },
      { id: 'b', name: 'B', items: [] },
    ];
    expect(countRequests(collections)).toBe(3);
  });
});
