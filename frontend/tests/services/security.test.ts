import { maskApiKey, securityConfig, utf8ByteLength } from '../../services/security';

const B = '\u2022';

describe('maskApiKey', () => {
  const alnum = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789';
  const text = (n: number) => alnum.slice(0, n);

  it.each([
    ['empty text', '', 8, ''],
    ['exactly keep characters', text(8), 8, text(8)],
    ['one past keep, too short for a tail', text(9), 8, text(8) + B],
    ['ten characters: lead 3 + tail 4 + 3 is not exceeded', text(10), 8, text(8) + B.repeat(2)],
    ['eleven characters: lead 3, tail 4', text(11), 8, 'abc' + B.repeat(4) + 'hijk'],
    ['twelve characters', text(12), 8, 'abc' + B.repeat(5) + 'ijkl'],
    ['twenty characters', text(20), 8, 'abcdef' + B.repeat(10) + 'qrst'],
    ['lead is capped by keep', text(40), 8, 'abcdefgh' + B.repeat(28) + text(40).slice(-4)],
    ['a smaller keep caps the lead', text(20), 4, 'abcd' + B.repeat(12) + 'qrst'],
  ])('%s', (_name, input, keep, expected) => {
    expect(maskApiKey(input, keep)).toBe(expected);
  });

  it.each([
    ['secret key prefix', 'sk-' + text(27)],
    ['publishable key prefix', 'pk-' + text(27)],
  ])('%s keeps 7 characters and masks the rest', (_name, input) => {
    expect(input).toHaveLength(30);
    expect(maskApiKey(input)).toBe(input.slice(0, 7) + B.repeat(23));
  });

  it.each([
    ['short third part', 'vesk_live_abc', 'vesk_live_' + B.repeat(32)],
    ['long third part', 'vesk_test_' + text(60), 'vesk_test_' + B.repeat(32)],
    ['four parts', 'vesk_live_abc_def', 'vesk_live_' + B.repeat(32)],
  ])('vesk key with %s always ends in 32 bullets', (_name, input, expected) => {
    expect(maskApiKey(input)).toBe(expected);
  });

  it('a vesk key with only two parts is masked like any text', () => {
    const input = 'vesk_abcdefghijklmno'; // 20 characters
    expect(maskApiKey(input)).toBe('vesk_a' + B.repeat(10) + 'lmno');
  });

  it('never shows more than lead + 4 characters of a long unprefixed secret', () => {
    const secret = text(62);
    const masked = maskApiKey(secret);
    expect(masked).toHaveLength(secret.length);
    expect(masked.replaceAll(B, '')).toHaveLength(12);
  });
});

describe('utf8ByteLength', () => {
  it.each([
    ['', 0],
    ['a', 1],
    ['\u00e9', 2],
    ['\u20ac', 3],
    ['\u{1F600}', 4],
    ['a\u00e9\u20ac\u{1F600}', 10],
    ['\u07ff\u0800', 5],
    ['lone low \udc00', 12],
    ['lone high \ud800', 13],
    ['\ud800a', 4],
    ['\ud800\ud800\udc00', 7],
  ])('%j is %i bytes', (input, expected) => {
    expect(utf8ByteLength(input)).toBe(expected);
  });

  it('agrees with the encoder on mixed text', () => {
    const samples = ['héllo wörld €100 \u{1F680}', 'x\ud83d', '\ude00y', '日本語テキスト'];
    for (const s of samples) expect(utf8ByteLength(s)).toBe(new TextEncoder().encode(s).length);
  });
});

describe('securityConfig', () => {
  it('the desktop shell of this system exposes only its bridge, so the page runs as web', () => {
    expect(securityConfig.platform).toBe('web');
    expect(securityConfig.getAllowedProtocols()).toEqual(['https:', 'http:']);
  });
});
