// UTF-8 size of a text, counted over its UTF-16 units without encoding it (bodies may be large).
// It lives in the store, which imports nothing from the service layer; the services re-export it.

// A response body is measured by the transport, the history and the body cache in turn: the last
// long text's size is kept until the current task ends, so that it is walked once at most.
const REMEMBERED_FROM = 1 << 16;
let remembered: { text: string; bytes: number } | null = null;
let forgetting = false;

function remember(text: string, bytes: number): void {
  if (text.length < REMEMBERED_FROM) return;
  remembered = { text, bytes };
  if (forgetting) return;
  forgetting = true;
  // Not held longer: the text may be a body the page is about to drop.
  setTimeout(() => {
    remembered = null;
    forgetting = false;
  }, 0);
}

/** Records the UTF-8 size of a text known by other means (the bytes it was decoded from). */
export function noteUtf8ByteLength(text: string, bytes: number): void {
  remember(text, bytes);
}

/** Length of the text in UTF-8 bytes, without encoding it. */
export function utf8ByteLength(text: string): number {
  if (remembered !== null && remembered.text.length === text.length && remembered.text === text) return remembered.bytes;
  const bytes = countUtf8(text);
  remember(text, bytes);
  return bytes;
}

function countUtf8(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit <= 0x7f) bytes += 1;
    else if (unit <= 0x7ff) bytes += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i++;
      } else {
        // A lone high surrogate is written as U+FFFD; the unit after it is a character of its own.
        bytes += 3;
      }
    } else bytes += 3;
  }
  return bytes;
}

/** The UTF-8 size of a stored body; none counts as 0. */
export function utf8Size(text: string | null | undefined): number {
  return text ? utf8ByteLength(text) : 0;
}
