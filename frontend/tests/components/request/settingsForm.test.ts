import { maxRedirectsToStore, secondsText, settingsView, timeoutToStore } from '../../../components/request/settingsForm';

describe('settings view', () => {
  const global = { timeout_ms: 5000, followRedirects: true, maxRedirects: 3, autoEncodeUrl: true, validateSsl: false };

  it('takes own values over global ones and marks them custom', () => {
    const view = settingsView({ timeout_ms: 0, validateSsl: null }, global);
    expect(view.values).toEqual({ ...global, timeout_ms: 0 });
    expect(view.custom).toEqual({ timeout_ms: true, followRedirects: false, maxRedirects: false, autoEncodeUrl: false, validateSsl: false });
    expect(view.anyCustom).toBe(true);
  });

  it('reads the defaults when the global record is missing', () => {
    const view = settingsView(undefined, undefined);
    expect(view.values).toEqual({ timeout_ms: 0, followRedirects: false, maxRedirects: 10, autoEncodeUrl: false, validateSsl: true });
    expect(view.anyCustom).toBe(false);
  });

  it('keeps an own redirect limit while redirects are off', () => {
    const view = settingsView({ followRedirects: false, maxRedirects: 7 }, global);
    expect(view.values.maxRedirects).toBe(7);
    expect(view.custom.maxRedirects).toBe(true);
  });
});

describe('entered numbers', () => {
  it.each([
    [null, 30000, 10],
    ['', 30000, 10],
    [0, 0, 1],
    [1500, 1500, 50],
    ['2500', 2500, 50],
    [-5, 0, 1],
    [999999, 600000, 50],
    [12.6, 13, 13],
    ['abc', null, null],
  ])('%j stores timeout %j and redirect limit %j', (input, timeout, redirects) => {
    expect(timeoutToStore(input)).toBe(timeout);
    expect(maxRedirectsToStore(input)).toBe(redirects);
  });

  it.each([
    [1500, '(1.5 seconds)'],
    [0, '(0.0 seconds)'],
    [120000, '(120.0 seconds)'],
  ])('%d ms reads %s', (ms, text) => expect(secondsText(ms)).toBe(text));
});
