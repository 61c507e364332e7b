// @vitest-environment node
import { paramsPreview } from '../../components/request/urlBarRules';
import { wireUrl } from '../../formats/wireRequest';

// WebKit writes a URL's whole query again at each append to the URL's own searchParams, so
// appending thousands of rows there one by one costs time growing with the square of their number.
// The query is built apart and set once; here the getter tells whether a URL's own list was used.
describe('a query of many rows', () => {
  const rows = Array.from({ length: 3000 }, (_, i) => ({ key: `k${i}`, value: `v ${i}`, enabled: true }));
  const expected = `https://h.test/p?x=1&${rows.map((r) => `${r.key}=${r.value.replace(' ', '+')}`).join('&')}`;

  it.each([
    ['the Params preview', () => paramsPreview('https://h.test/p', [{ key: 'x', value: '1', enabled: true }, ...rows])],
    ['the wire URL', () => wireUrl({ url: 'https://h.test/p?x=1', params: rows, autoEncodeUrl: true })],
  ])('%s is built without appending to the URL one row at a time', (_name, build) => {
    const own = vi.spyOn(URL.prototype, 'searchParams', 'get');
    try {
      expect(build()).toBe(expected);
      expect(own).not.toHaveBeenCalled();
    } finally {
      own.mockRestore();
    }
  });
});
