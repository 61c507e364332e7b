import { describe, expect, it } from 'vitest';
import { utf8Size } from '../../store/byteLength';

describe('utf8Size', () => {
  it('counts no body as 0', () => {
    expect(utf8Size(null)).toBe(0);
    expect(utf8Size(undefined)).toBe(0);
    expect(utf8Size('')).toBe(0);
  });

  it('agrees with the encoder, lone surrogates included', () => {
    const samples = ['héllo wörld €100 \u{1F680}', '\ud800\u00e9', 'end \ud800', '\ud800\ud800\udc00'];
    for (const s of samples) expect(utf8Size(s)).toBe(new TextEncoder().encode(s).length);
  });
});
