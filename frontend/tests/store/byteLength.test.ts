import { describe, expect, it } from 'vitest';
import { noteUtf8ByteLength, utf8ByteLength, utf8Size } from '../../store/byteLength';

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

describe('a long text measured more than once', () => {
  it('is counted again when another text of the same length comes, and forgotten after the task', async () => {
    const long = 'é'.repeat(1 << 16);
    const other = `${'é'.repeat((1 << 16) - 1)}a`;
    expect(utf8ByteLength(long)).toBe(2 << 16);
    expect(utf8ByteLength(other)).toBe((2 << 16) - 1);
    // A size told for a text stands for that text only, and only until the current task ends.
    noteUtf8ByteLength(long, 5);
    expect(utf8ByteLength(long)).toBe(5);
    expect(utf8ByteLength(other)).toBe((2 << 16) - 1);
    noteUtf8ByteLength(long, 5);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(utf8ByteLength(long)).toBe(2 << 16);
  });
});
