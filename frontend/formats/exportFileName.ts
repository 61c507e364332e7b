// File names for exports. The desktop shell saves a download under the last path component of the
// name it is given, cut to 200 bytes, and the web view drops a name holding a line break (the file
// is then called "download"); so the page gives a name that survives both, its suffix intact.

/** Bytes of the whole name the shell keeps. */
export const MAX_FILE_NAME_BYTES = 200;

function utf8Bytes(codePoint: number): number {
  return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

/**
 * `base` + `suffix`, with control characters and path separators in `base` replaced by "_", cut
 * (at a whole character) so the name fits the shell's limit; `fallback` when `base` is empty.
 */
export function exportFileName(base: string, suffix: string, fallback: string): string {
  const cleaned = String(base ?? '').replace(/[\u0000-\u001f\u007f/\\]/g, '_') || fallback;
  let room = MAX_FILE_NAME_BYTES;
  for (const ch of suffix) room -= utf8Bytes(ch.codePointAt(0)!);
  let out = '';
  for (const ch of cleaned) {
    room -= utf8Bytes(ch.codePointAt(0)!);
    if (room < 0) break;
    out += ch;
  }
  return out + suffix;
}
